#!/usr/bin/env bash
# Benchmark of `eqnet flow` on generated networks at constant pore density.
#
#   bench/flow.sh [--repeat R] [--pores N ...] [--work DIR] [--build DIR]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (box edge
# growing as N^(1/3), the example's density), generates the network with
# `eqnet --seed 1`, then times `eqnet flow` on it with /usr/bin/time, for
# N = 10^5 and 10^6 unless given: wall time, peak memory and bytes per pore,
# medians of R runs (default 3), beside the figures the runs give. The work
# folder is a temporary folder in DIR (default build/), removed at the end;
# --build DIR uses the programs built there as they are. Then the steps
# before the solves, on all cores (eqnet-bench-network-read, medians): the
# reading beside its floors (the files' bytes read in pieces, and scanned as
# numbers too), the flowing cluster, and the problem (cluster, porosity and
# conductances).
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
    *) echo "usage: bench/flow.sh [--repeat R] [--pores N ...] [--work DIR] [--build DIR]" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
bench_programs "$build" eqnet eqnet-make-statistics eqnet-bench-network-read
build=$BENCH_BUILD
bench_work "$work_parent" flow

bench_header "eqnet flow benchmark, medians of $repeat runs"
echo
printf '%-10s %10s %12s %14s %16s %12s %10s\n' "pores" "wall (s)" "peak (MB)" "bytes/pore" "K (mD)" "F" "files (MB)"
# The median of field F of the step lines in DIR/steps.txt.
step_median() { awk -v f="$2" '{ print $f }' "$1/steps.txt" | bench_median; }
steps=()
for n in "${sizes[@]}"; do
  folder="$BENCH_WORK/n$n"
  bench_network "$build/eqnet" "$build/eqnet-make-statistics" "$n" "$folder"
  walls=() peaks=()
  for _ in $(seq "$repeat"); do
    bench_timed "$folder" "$build/eqnet" flow --json flow.json
    walls+=("$BENCH_WALL") peaks+=("$BENCH_PEAK_KB")
  done
  peak=$(printf '%s\n' "${peaks[@]}" | bench_median)
  printf '%-10s %10s %12s %14s %16.6g %12.6g %10s\n' "$n" "$(printf '%s\n' "${walls[@]}" | bench_median)" \
    "$(bench_mb "$peak")" "$(bench_per_pore "$peak" "$n")" "$(bench_json_number "$folder/flow.json" permeability_mD)" \
    "$(bench_json_number "$folder/flow.json" formation_factor)" "$(du -cm "$folder"/EqBerea_*.dat | tail -1 | cut -f1)"
  "$build/eqnet-bench-network-read" --threads "$(nproc)" --repeat "$repeat" "$folder/EqBerea" >"$folder/steps.txt"
  steps+=("$(printf '%-10s %10s %10s %10s %10s %10s' "$n" "$(step_median "$folder" 2)" "$(step_median "$folder" 4)" \
    "$(step_median "$folder" 6)" "$(step_median "$folder" 8)" "$(step_median "$folder" 10)")")
  rm -f "$folder"/EqBerea_*.dat
done
echo
echo "steps before the solves on $(nproc) threads (s, medians of $repeat)"
printf '%-10s %10s %10s %10s %10s %10s\n' "pores" "copy" "scan" "read" "cluster" "problem"
printf '%s\n' "${steps[@]}"
