#!/usr/bin/env bash
# Benchmark of `eqnet drainage` against `eqnet flow` on the same networks.
#
#   bench/drainage.sh [--repeat R] [--pores N ...] [--work DIR] [--build DIR]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (the
# example's density), generates the network with `eqnet --seed 1`, then
# runs `eqnet flow` and `eqnet drainage` on it in turn, R times each
# (default 3), under /usr/bin/time: wall times, their ratio run by run and
# peak memory, medians, for N = 10^5 and 10^6 unless given. The work folder
# is a temporary folder in DIR (default build/), removed at the end; --build
# DIR uses the programs built there as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
repeat=3
work_parent="$root/build"
build=""
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --pores) sizes+=("$2"); shift 2 ;;
    --work) work_parent=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: bench/drainage.sh [--repeat R] [--pores N ...] [--work DIR] [--build DIR]" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
bench_programs "$build" eqnet eqnet-make-statistics
build=$BENCH_BUILD
bench_work "$work_parent" drainage

bench_header "eqnet drainage benchmark, medians of $repeat runs"
echo
printf '%-10s %10s %14s %8s %12s %12s %8s\n' "pores" "flow (s)" "drainage (s)" "ratio" "flow (MB)" "drain (MB)" "steps"
for n in "${sizes[@]}"; do
  folder="$BENCH_WORK/n$n"
  bench_network "$build/eqnet" "$build/eqnet-make-statistics" "$n" "$folder"
  flows=() drains=() flow_peaks=() drain_peaks=() ratios=()
  for _ in $(seq "$repeat"); do
    bench_timed "$folder" "$build/eqnet" flow
    flows+=("$BENCH_WALL") flow_peaks+=("$BENCH_PEAK_KB")
    bench_timed "$folder" "$build/eqnet" drainage --table drainage.tsv
    drains+=("$BENCH_WALL") drain_peaks+=("$BENCH_PEAK_KB")
    ratios+=("$(bench_ratio "${drains[-1]}" "${flows[-1]}")")
  done
  printf '%-10s %10s %14s %8s %12s %12s %8s\n' "$n" \
    "$(printf '%s\n' "${flows[@]}" | bench_median)" "$(printf '%s\n' "${drains[@]}" | bench_median)" \
    "$(printf '%s\n' "${ratios[@]}" | bench_median)" \
    "$(bench_mb "$(printf '%s\n' "${flow_peaks[@]}" | bench_median)")" \
    "$(bench_mb "$(printf '%s\n' "${drain_peaks[@]}" | bench_median)")" "$(($(wc -l <"$folder/drainage.tsv") - 1))"
  rm -f "$folder"/EqBerea_*.dat
done
echo
echo "ratio: drainage wall time over flow wall time, run by run side by side."
