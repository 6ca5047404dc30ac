#!/usr/bin/env bash
# Benchmark of `eqnet drainage` against `eqnet flow` on the same networks.
#
#   bench/drainage.sh [--repeat R] [--work DIR] [--pores N ...]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (the
# example's density), generates the network with `eqnet --seed 1`, then
# runs `eqnet flow` and `eqnet drainage` on it in turn, R times each
# (default 3), under /usr/bin/time -v: wall times, their ratio and peak
# memory, medians, for N = 10^5 and 10^6 unless given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=3
work="$root/build/bench-work"
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --pores) sizes+=("$2"); shift 2 ;;
    *) echo "usage: bench/drainage.sh [--repeat R] [--work DIR] [--pores N ...]" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

"$root/scripts/install-deps" time bc
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target eqnet eqnet-make-statistics >/dev/null
eqnet="$root/build/eqnet"
makestats="$root/build/eqnet-make-statistics"
mkdir -p "$work"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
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

# Runs `eqnet ARGS` in the folder under GNU time; prints "wall peak_kB".
timed() {
  local folder=$1; shift
  (cd "$folder" && /usr/bin/time -v -o "$work/time.txt" "$eqnet" "$@" >"$work/out.txt")
  echo "$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}' | seconds)" \
       "$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')"
}

echo "eqnet drainage benchmark: medians of $repeat runs, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
echo
printf '%-10s %10s %14s %8s %12s %12s %8s\n' "pores" "flow (s)" "drainage (s)" "ratio" "flow (MB)" "drain (MB)" "steps"
for n in "${sizes[@]}"; do
  folder=$(network "$n")
  flows=() drains=() flowPeaks=() drainPeaks=() ratios=()
  for _ in $(seq "$repeat"); do
    read -r wall peak < <(timed "$folder" flow)
    flows+=("$wall") flowPeaks+=("$peak")
    read -r wall peak < <(timed "$folder" drainage --table drainage.tsv)
    drains+=("$wall") drainPeaks+=("$peak")
    ratios+=("$(echo "scale=3; ${drains[-1]} / ${flows[-1]}" | bc)")
  done
  steps=$(($(wc -l <"$folder/drainage.tsv") - 1))
  printf '%-10s %10s %14s %8s %12s %12s %8s\n' "$n" \
    "$(printf '%s\n' "${flows[@]}" | median)" "$(printf '%s\n' "${drains[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(( $(printf '%s\n' "${flowPeaks[@]}" | median) / 1024 ))" \
    "$(( $(printf '%s\n' "${drainPeaks[@]}" | median) / 1024 ))" "$steps"
done
echo
echo "ratio: drainage wall time over flow wall time, run by run side by side."
