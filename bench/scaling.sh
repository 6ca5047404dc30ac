#!/usr/bin/env bash
# Scaling benchmark of whole eqnet runs at constant pore density.
#
#   bench/scaling.sh [--repeat R] [--work DIR] [--baseline BUILD]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (box edge
# growing as N^(1/3), the example's density), then measures, all in one run:
#   - wall time and peak memory of whole runs (eqnet --seed 1) for 10^4, 10^5, 10^6 pores;
#   - the fast path beside the reference path (plain scans) at 2x10^4 and 5x10^4 pores:
#     connection + assignment phase times and whole-run times, and that the files are identical;
#   - the time of copying the four output files of the 10^6 run on the same disk;
#   - the phase table (read, place, connect, assign, write, whole run) of eqnet-bench-phases
#     at 10^5 and 10^6 pores on 1 thread, 2 threads and all cores, with a checksum of the files;
#     with --baseline, the same runs of the eqnet-bench-phases in that build folder (say, of
#     an older commit) side by side, on its one thread.
# Every figure is the median of R runs (default 3). Uses /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=3
work="$root/build/bench-work"
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    *) echo "usage: bench/scaling.sh [--repeat R] [--work DIR] [--baseline BUILD]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps" time bc
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target eqnet eqnet-make-statistics eqnet-bench-phases >/dev/null
eqnet="$root/build/eqnet"
makestats="$root/build/eqnet-make-statistics"
phases="$root/build/eqnet-bench-phases"
mkdir -p "$work"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Runs a command R times in a folder; prints "wall_seconds peak_kb" medians.
measure() {
  local folder=$1; shift
  local walls=() peaks=()
  for _ in $(seq "$repeat"); do
    (cd "$folder" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/out.txt")
    read -r wall peak <"$work/time.txt"
    walls+=("$wall"); peaks+=("$peak")
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}

# Runs the phase timer R times; prints the median connect+assign seconds.
phase_median() {
  local folder=$1; shift
  for _ in $(seq "$repeat"); do
    "$phases" "$@" "$folder" | awk '{print $8 + $10}'
  done | median
}

inputs() {
  local n=$1 folder="$work/n$1"
  if [ ! -f "$folder/default.dat" ]; then
    mkdir -p "$folder"
    "$makestats" --pores "$n" --seed 1 --out "$folder" >/dev/null
  fi
  echo "$folder"
}

echo "eqnet scaling benchmark: medians of $repeat runs, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
echo
printf '%-10s %12s %14s\n' "pores" "wall (s)" "peak (MB)"
declare -A wall
for n in 10000 100000 1000000; do
  folder=$(inputs $n)
  read -r w kb <<<"$(measure "$folder" "$eqnet" --seed 1)"
  wall[$n]=$w
  printf '%-10s %12s %14.0f\n' "$n" "$w" "$(echo "$kb / 1024" | bc -l)"
done

echo
printf '%-10s %22s %22s %14s %14s %10s\n' "pores" "fast conn+assign (s)" "ref conn+assign (s)" "fast run (s)" "ref run (s)" "files"
for n in 20000 50000; do
  folder=$(inputs $n)
  fast_phases=$(phase_median "$folder" --seed 1)
  fast_files=$(cd "$folder" && cat EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat | md5sum)
  ref_phases=$(phase_median "$folder" --seed 1 --reference)
  ref_files=$(cd "$folder" && cat EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat | md5sum)
  read -r fast_run _ <<<"$(measure "$folder" "$phases" --seed 1 .)"
  read -r ref_run _ <<<"$(measure "$folder" "$phases" --seed 1 --reference .)"
  same=$([ "$fast_files" = "$ref_files" ] && echo identical || echo DIFFERENT)
  printf '%-10s %22s %22s %14s %14s %10s\n' "$n" "$fast_phases" "$ref_phases" "$fast_run" "$ref_run" "$same"
  echo "           phases: reference/fast = $(echo "$ref_phases / $fast_phases" | bc -l | xargs printf '%.1f'); whole run: $(echo "$ref_run / $fast_run" | bc -l | xargs printf '%.1f')"
done

echo
big="$work/n1000000"
copies=()
for _ in $(seq "$repeat"); do
  rm -rf "$work/copy"; mkdir -p "$work/copy"
  start=$(date +%s.%N)
  cp "$big"/EqBerea_node1.dat "$big"/EqBerea_node2.dat "$big"/EqBerea_link1.dat "$big"/EqBerea_link2.dat "$work/copy/"
  end=$(date +%s.%N)
  copies+=("$(echo "$end - $start" | bc -l)")
done
rm -rf "$work/copy"
copy=$(printf '%s\n' "${copies[@]}" | median)
size=$(du -cm "$big"/EqBerea_*.dat | tail -1 | cut -f1)
printf 'copying the four files of the 10^6 run (%s MB): %.3f s\n' "$size" "$copy"
echo
printf 'time(10^6) / time(10^5)      = %.1f\n' "$(echo "${wall[1000000]} / ${wall[100000]}" | bc -l)"
printf 'time(10^6) / copy of its files = %.1f\n' "$(echo "${wall[1000000]} / $copy" | bc -l)"

# Phase table by thread count: medians of R runs of each phase and of the
# whole run (eqnet-bench-phases "total"), and a checksum of the four files.
phase_row() {
  local label=$1 folder=$2; shift 2
  local runs=()
  for _ in $(seq "$repeat"); do
    runs+=("$("$@" --seed 1 "$folder")")
  done
  local columns=()
  for field in 4 6 8 10 12 14; do
    columns+=("$(printf '%s\n' "${runs[@]}" | awk -v f=$field '{print $f}' | median)")
  done
  local sum
  sum=$(cd "$folder" && cat EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat | md5sum | cut -c1-12)
  printf '%-9s %-22s %7s %7s %8s %7s %7s %8s  %s\n' "$n" "$label" "${columns[@]}" "$sum"
}

echo
cores=$(nproc)
echo "phase table (s), medians of $repeat, $cores cores:"
printf '%-9s %-22s %7s %7s %8s %7s %7s %8s  %s\n' "pores" "code, threads" "read" "place" "connect" "assign" "write" "total" "files"
for n in 100000 1000000; do
  folder=$(inputs $n)
  if [ -n "$baseline" ]; then
    phase_row "baseline, 1" "$folder" "$baseline/eqnet-bench-phases"
  fi
  # Two threads as well: about what a machine of two cores gets.
  for threads in $(printf '%s\n' 1 2 "$cores" | sort -un); do
    phase_row "this, $threads" "$folder" "$phases" --threads "$threads"
  done
done
