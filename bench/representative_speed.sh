#!/usr/bin/env bash
# Times --representative against the default model, side by side, on all
# cores and on one thread.
#
#   bench/representative_speed.sh [--network PREFIX] [--pores "1000000"] [--repeats 3] [--work DIR]
#
# For each size: eqnet statistics PREFIX --pores N --seed 1 (with the throat
# places); then, --repeats times in turn, the default run and the
# --representative run (--seed 1) with --threads 1 and with all cores
# (nproc), each timed whole by /usr/bin/time (wall time and peak memory).
# Prints the median of each and the ratio representative / default for each
# thread count, and checks that the representative network's files are the
# same on one thread and on all cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
network=
sizes=1000000
repeats=3
work=
while [ $# -gt 0 ]; do
  case "$1" in
    --network) network=$2; shift 2 ;;
    --pores) sizes=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "usage: bench/representative_speed.sh [--network PREFIX] [--pores \"1000000\"] [--repeats 3] [--work DIR]" >&2
       exit 1 ;;
  esac
done
if [ -z "$network" ]; then
  network=$(ls "$root"/../shared/data/berea/network/*_node1.dat 2>/dev/null | head -1 || true)
  network=${network%_node1.dat}
fi
[ -n "$network" ] && [ -f "${network}_node1.dat" ] || { echo "no network PREFIX_node1.dat (--network PREFIX)" >&2; exit 1; }
[ -n "$work" ] || work=$(mktemp -d)
mkdir -p "$work"
cmake --build "$root/build" -j 8 --target eqnet >/dev/null
eqnet="$root/build/eqnet"
cores=$(nproc)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "cores $cores, network $network, $repeats repeats; medians of whole runs (wall s, peak MB)"
for pores in $sizes; do
  mkdir -p "$work/$pores/statistics"
  "$eqnet" statistics "$network" --pores "$pores" --seed 1 --out "$work/$pores/statistics" >/dev/null
  : >"$work/$pores/times.txt"
  for repeat in $(seq "$repeats"); do
    for threads in 1 "$cores"; do
      for model in default representative; do
        dir="$work/$pores/$model-$threads"
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$work/$pores/statistics/"* "$dir/"
        flags=
        [ "$model" = representative ] && flags=--representative
        /usr/bin/time -f "%e %M" -o "$dir/time.txt" "$eqnet" --seed 1 --threads "$threads" $flags --dir "$dir" >/dev/null
        echo "$model $threads $(cat "$dir/time.txt")" >>"$work/$pores/times.txt"
      done
    done
  done
  for threads in 1 "$cores"; do
    d=$(awk -v t="$threads" '$1 == "default" && $2 == t { print $3 }' "$work/$pores/times.txt" | median)
    r=$(awk -v t="$threads" '$1 == "representative" && $2 == t { print $3 }' "$work/$pores/times.txt" | median)
    dm=$(awk -v t="$threads" '$1 == "default" && $2 == t { print $4 / 1024 }' "$work/$pores/times.txt" | median)
    rm_=$(awk -v t="$threads" '$1 == "representative" && $2 == t { print $4 / 1024 }' "$work/$pores/times.txt" | median)
    ratio=$(awk -v a="$r" -v b="$d" 'BEGIN { printf "%.2f", a / b }')
    echo "pores $pores threads $threads: default $d s ($dm MB), representative $r s ($rm_ MB), ratio $ratio"
  done
  same=yes
  for name in $(cd "$work/$pores/representative-1" && ls ./*.dat); do
    cmp -s "$work/$pores/representative-1/$name" "$work/$pores/representative-$cores/$name" || same=no
  done
  echo "pores $pores: representative files the same on 1 and $cores threads: $same"
done
