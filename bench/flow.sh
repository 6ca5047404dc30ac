#!/usr/bin/env bash
# Benchmark of `eqnet flow` on generated networks at constant pore density.
#
#   bench/flow.sh [--repeat R] [--work DIR]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (box edge
# growing as N^(1/3), the example's density), generates the network with
# `eqnet --seed 1`, then times `eqnet flow` on it with /usr/bin/time -v, for
# N = 10^5 and 10^6: wall time, peak memory and bytes per pore, medians of R
# runs (default 3), beside the figures the runs print.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=3
work="$root/build/bench-work"
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "usage: bench/flow.sh [--repeat R] [--work DIR]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps" time bc
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target eqnet eqnet-make-statistics >/dev/null
eqnet="$root/build/eqnet"
makestats="$root/build/eqnet-make-statistics"
mkdir -p "$work"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Seconds from the "h:mm:ss" or "m:ss.ss" of GNU time.
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }

network() {
  local n=$1 folder="$work/flow-n$1"
  if [ ! -f "$folder/EqBerea_link2.dat" ]; then
    mkdir -p "$folder"
    "$makestats" --pores "$n" --seed 1 --out "$folder" >/dev/null
    (cd "$folder" && "$eqnet" --seed 1 </dev/null >/dev/null)
  fi
  echo "$folder"
}

echo "eqnet flow benchmark: medians of $repeat runs, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
echo
printf '%-10s %10s %12s %14s %16s %12s %10s\n' "pores" "wall (s)" "peak (MB)" "bytes/pore" "K (mD)" "F" "files (MB)"
for n in 100000 1000000; do
  folder=$(network $n)
  walls=() peaks=()
  for _ in $(seq "$repeat"); do
    (cd "$folder" && /usr/bin/time -v -o "$work/time.txt" "$eqnet" flow >"$work/flow.txt")
    walls+=("$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}' | seconds)")
    peaks+=("$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  peak=$(printf '%s\n' "${peaks[@]}" | median)
  permeability=$(grep 'Absolute permeability' "$work/flow.txt" | sed 's/.*(\(.*\) mD).*/\1/')
  factor=$(grep 'Formation factor' "$work/flow.txt" | awk '{print $NF}')
  size=$(du -cm "$folder"/EqBerea_*.dat | tail -1 | cut -f1)
  printf '%-10s %10s %12.0f %14.0f %16s %12s %10s\n' "$n" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$peak * 1024 / $n" | bc -l)" "$permeability" "$factor" "$size"
done
