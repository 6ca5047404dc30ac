#!/usr/bin/env bash
# Scaling benchmark of whole eqnet runs at constant pore density.
#
#   bench/scaling.sh [--repeat R] [--repeat-10e7 R] [--work DIR] [--baseline BUILD] [--no-10e7]
#
# Makes Berea-like statistics of N pores with eqnet-make-statistics (box edge
# growing as N^(1/3), the example's density), then measures, all in one run:
#   - wall time and peak memory (MB, bytes per pore) of whole runs (eqnet --seed 1)
#     at 10^5, 10^6 and 10^7 pores, with --threads 1 and with all cores (2 threads
#     as well at 10^5 and 10^6: about what a machine of two cores gets);
#   - the time of copying the four output files of the 10^6 run on the same disk,
#     and the run's time over it;
#   - t(10^7) / t(10^6), with 1 thread and with all cores;
#   - with --baseline, the eqnet of that build folder (say, of an older commit,
#     single-threaded) run interleaved with this one (this, baseline, this, ...)
#     on one thread at 10^5 and 10^6, each in its own folder, and the ratio;
#   - the fast path beside the reference path (plain scans) at 2x10^4 and 5x10^4
#     pores: connection + assignment phase times, whole-run times, same files;
#   - the phase table of eqnet-bench-phases at 10^5 and 10^6 pores on 1 thread,
#     2 threads and all cores, with a checksum of the files (and the baseline's
#     eqnet-bench-phases beside it when its build folder has one);
#   - each target of the issue with its figure and "met" or "missed".
# --no-10e7 skips the 10^7 runs: they take minutes, about 2 GB of inputs and
# 7 GB of outputs in the work folder (its free space is checked first) and
# about 3 GB of memory. Every figure is the median of R runs (default 3; for
# the 10^7 runs --repeat-10e7, by default R as well).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=3
work="$root/build/bench-work"
baseline=""
with_10e7=1
repeat_10e7=""
usage="usage: bench/scaling.sh [--repeat R] [--repeat-10e7 R] [--work DIR] [--baseline BUILD] [--no-10e7]"
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --repeat-10e7) repeat_10e7=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
    --no-10e7) with_10e7=0; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ -n "$baseline" ] && [ ! -x "$baseline/eqnet" ]; then
  echo "bench/scaling.sh: no eqnet in the baseline build folder $baseline" >&2
  exit 2
fi

"$root/scripts/install-deps" time bc
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --parallel "${EQNET_BUILD_JOBS:-8}" --target eqnet eqnet-make-statistics eqnet-bench-phases >/dev/null
eqnet="$root/build/eqnet"
makestats="$root/build/eqnet-make-statistics"
phases="$root/build/eqnet-bench-phases"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cores=$(nproc)
outputs=(EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat)

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
# "met" if the figure $1 is at most (le) or at least (ge) the bound $3.
verdict() { [ "$(echo "$1 $2 $3" | awk '{print ($2 == "le" ? $1 <= $3 : $1 >= $3)}')" = 1 ] && echo met || echo missed; }
files_sum() { (cd "$1" && cat "${outputs[@]}" | md5sum | cut -c1-12); }

# One whole run in a folder, its previous outputs removed first (so a run
# never pays for keeping them, and the disk holds one set); prints "wall_s peak_kb".
run_once() {
  local folder=$1; shift
  (cd "$folder" && rm -f "${outputs[@]}" &&
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt") || {
    echo "bench/scaling.sh: failed in $folder: $*" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  cat "$work/time.txt"
}

# COUNT runs; prints the medians "wall_s peak_kb".
measure_times() {
  local count=$1 folder=$2; shift 2
  local walls=() peaks=() wall peak
  for _ in $(seq "$count"); do
    read -r wall peak <<<"$(run_once "$folder" "$@")"
    walls+=("$wall"); peaks+=("$peak")
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}
measure() { measure_times "$repeat" "$@"; }

inputs() {
  local n=$1 folder="$work/n$1"
  if [ ! -f "$folder/default.dat" ]; then
    mkdir -p "$folder"
    "$makestats" --pores "$n" --seed 1 --out "$folder" >/dev/null
  fi
  echo "$folder"
}

# A folder of its own with the same inputs (hard links where possible), for
# a second program writing its files in its working folder.
inputs_copy() {
  local from=$1 folder=$2
  mkdir -p "$folder"
  for name in default.dat PoreData.txt throatData.txt; do
    [ -f "$folder/$name" ] || ln "$from/$name" "$folder/$name" 2>/dev/null || cp "$from/$name" "$folder/$name"
  done
  echo "$folder"
}

repeat_10e7=${repeat_10e7:-$repeat}
echo "eqnet scaling benchmark: medians of $repeat runs ($repeat_10e7 at 10^7), $cores cores (nproc), $(date -u +%Y-%m-%dT%H:%MZ)"
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); work folder $work"

if [ "$with_10e7" = 1 ]; then
  free_gb=$(df -P -BG "$work" | awk 'NR == 2 {print $4 + 0}')
  memory_gb=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo)
  echo "free disk space in the work folder: $free_gb GB (the 10^7 runs need about 10 GB); memory available: $memory_gb GB (they need about 3 GB)"
  if [ "$free_gb" -lt 11 ] || [ "$memory_gb" -lt 4 ]; then
    echo "not enough for the 10^7 runs: skipping them"
    with_10e7=0
  fi
else
  echo "10^7 runs skipped (--no-10e7)"
fi

# Whole runs.
declare -A wall peak
sizes=(100000 1000000)
[ "$with_10e7" = 1 ] && sizes+=(10000000)
echo
echo "whole runs (eqnet --seed 1), $cores cores:"
printf '%-10s %8s %10s %10s %12s\n' "pores" "threads" "wall (s)" "peak (MB)" "bytes/pore"
for n in "${sizes[@]}"; do
  folder=$(inputs "$n")
  thread_counts=(1 2 "$cores")
  count=$repeat
  if [ "$n" = 10000000 ]; then
    thread_counts=(1 "$cores")
    count=$repeat_10e7
  fi
  for threads in $(printf '%s\n' "${thread_counts[@]}" | sort -un); do
    read -r w kb <<<"$(measure_times "$count" "$folder" "$eqnet" --seed 1 --threads "$threads")"
    wall[$n,$threads]=$w
    peak[$n,$threads]=$kb
    printf '%-10s %8s %10s %10.0f %12.0f\n' "$n" "$threads" "$w" "$(echo "$kb / 1024" | bc -l)" \
      "$(echo "$kb * 1024 / $n" | bc -l)"
  done
  if [ "$n" = 10000000 ]; then
    rm -f "${outputs[@]/#/$folder/}" # 7 GB
  fi
done

# Copying the files of the 10^6 run (the last one there: all cores).
big="$work/n1000000"
copies=()
for _ in $(seq "$repeat"); do
  rm -rf "$work/copy"; mkdir -p "$work/copy"
  start=$(date +%s.%N)
  cp "${outputs[@]/#/$big/}" "$work/copy/"
  end=$(date +%s.%N)
  copies+=("$(echo "$end - $start" | bc -l)")
done
rm -rf "$work/copy"
copy=$(printf '%s\n' "${copies[@]}" | median)
# The same copy made durable as eqnet makes its files (synced before the
# command ends): what the disk itself takes to write them.
synced_copies=()
for _ in $(seq "$repeat"); do
  rm -rf "$work/copy"; mkdir -p "$work/copy"
  sync
  start=$(date +%s.%N)
  cp "${outputs[@]/#/$big/}" "$work/copy/"
  sync "${outputs[@]/#/$work/copy/}"
  end=$(date +%s.%N)
  synced_copies+=("$(echo "$end - $start" | bc -l)")
done
rm -rf "$work/copy"
synced_copy=$(printf '%s\n' "${synced_copies[@]}" | median)
size=$(du -cm "${outputs[@]/#/$big/}" | tail -1 | cut -f1)
echo
printf 'copying the four files of the 10^6 run (%s MB, cp on the same disk): %.3f s; copied and synced: %.3f s\n' \
  "$size" "$copy" "$synced_copy"
for threads in $(printf '%s\n' 1 2 "$cores" | sort -un); do
  printf '  run / copy at 10^6, threads %2s: %s (over the synced copy: %s)\n' "$threads" \
    "$(ratio "${wall[1000000,$threads]}" "$copy")" "$(ratio "${wall[1000000,$threads]}" "$synced_copy")"
done
if [ "$with_10e7" = 1 ]; then
  for threads in $(printf '%s\n' 1 "$cores" | sort -un); do
    printf '  t(10^7) / t(10^6), threads %2s: %s\n' "$threads" "$(ratio "${wall[10000000,$threads]}" "${wall[1000000,$threads]}")"
  done
fi

# This eqnet beside the baseline's, one thread, interleaved.
declare -A base_ratio
if [ -n "$baseline" ]; then
  echo
  echo "this eqnet (--threads 1) beside the baseline's ($baseline/eqnet, single-threaded), interleaved, $cores cores:"
  printf '%-10s %12s %14s %18s %12s %10s\n' "pores" "this (s)" "baseline (s)" "baseline / this" "this (MB)" "files"
  for n in 100000 1000000; do
    folder=$(inputs "$n")
    base_folder=$(inputs_copy "$folder" "$work/baseline-n$n")
    ours=() theirs=() ours_kb=()
    for _ in $(seq "$repeat"); do
      read -r w kb <<<"$(run_once "$folder" "$eqnet" --seed 1 --threads 1)"
      ours+=("$w"); ours_kb+=("$kb")
      read -r w _ <<<"$(run_once "$base_folder" "$baseline/eqnet" --seed 1)"
      theirs+=("$w")
    done
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    base_ratio[$n]=$(ratio "$b" "$a")
    same=$([ "$(files_sum "$folder")" = "$(files_sum "$base_folder")" ] && echo identical || echo different)
    printf '%-10s %12s %14s %18s %12.0f %10s\n' "$n" "$a" "$b" "${base_ratio[$n]}" \
      "$(echo "$(printf '%s\n' "${ours_kb[@]}" | median) / 1024" | bc -l)" "$same"
    rm -f "${outputs[@]/#/$base_folder/}"
  done
fi

# The fast connection and assignment beside the plain reference scans.
phase_median() {
  local folder=$1; shift
  for _ in $(seq "$repeat"); do
    "$phases" "$@" "$folder" | awk '{print $8 + $10}'
  done | median
}
echo
printf '%-10s %22s %22s %14s %14s %10s\n' "pores" "fast conn+assign (s)" "ref conn+assign (s)" "fast run (s)" "ref run (s)" "files"
for n in 20000 50000; do
  folder=$(inputs $n)
  fast_phases=$(phase_median "$folder" --seed 1)
  fast_files=$(files_sum "$folder")
  ref_phases=$(phase_median "$folder" --seed 1 --reference)
  ref_files=$(files_sum "$folder")
  read -r fast_run _ <<<"$(measure "$folder" "$phases" --seed 1 .)"
  read -r ref_run _ <<<"$(measure "$folder" "$phases" --seed 1 --reference .)"
  same=$([ "$fast_files" = "$ref_files" ] && echo identical || echo DIFFERENT)
  printf '%-10s %22s %22s %14s %14s %10s\n' "$n" "$fast_phases" "$ref_phases" "$fast_run" "$ref_run" "$same"
  echo "           phases: reference/fast = $(ratio "$ref_phases" "$fast_phases"); whole run: $(ratio "$ref_run" "$fast_run")"
done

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
  printf '%-9s %-22s %7s %7s %8s %7s %7s %8s  %s\n' "$n" "$label" "${columns[@]}" "$(files_sum "$folder")"
}
echo
echo "phase table (s), medians of $repeat, $cores cores:"
printf '%-9s %-22s %7s %7s %8s %7s %7s %8s  %s\n' "pores" "code, threads" "read" "place" "connect" "assign" "write" "total" "files"
for n in 100000 1000000; do
  folder=$(inputs $n)
  if [ -n "$baseline" ] && [ -x "$baseline/eqnet-bench-phases" ]; then
    base_folder=$(inputs_copy "$folder" "$work/baseline-n$n")
    phase_row "baseline, 1" "$base_folder" "$baseline/eqnet-bench-phases"
    rm -f "${outputs[@]/#/$base_folder/}"
  fi
  # Two threads as well: about what a machine of two cores gets.
  for threads in $(printf '%s\n' 1 2 "$cores" | sort -un); do
    phase_row "this, $threads" "$folder" "$phases" --threads "$threads"
  done
done

# The targets at 10^6 pores, each with its figure.
echo
echo "targets ($cores cores; the 2-thread figures show about what a machine of two cores gets):"
target() { printf '  %-58s %10s  %s\n' "$1" "$2" "$(verdict "$2" "$3" "$4")"; }
target "t(10^6, threads $cores = all cores) / copy of its files <= 8" "$(ratio "${wall[1000000,$cores]}" "$copy")" le 8
printf '  %-58s %10s  (2 threads)\n' "t(10^6, threads 2) / copy of its files" "$(ratio "${wall[1000000,2]}" "$copy")"
printf '  %-58s %10s  (the disk'"'"'s own share)\n' "t(10^6, threads $cores) / synced copy of its files" \
  "$(ratio "${wall[1000000,$cores]}" "$synced_copy")"
if [ -n "$baseline" ]; then
  target "baseline / this at 10^6, threads 1: >= 1.5" "${base_ratio[1000000]}" ge 1.5
else
  printf '  %-58s %10s\n' "baseline / this at 10^6, threads 1: >= 1.5" "not measured (no --baseline)"
fi
if [ "$with_10e7" = 1 ]; then
  for threads in $(printf '%s\n' 1 "$cores" | sort -un); do
    target "t(10^7) / t(10^6), threads $threads: <= 11" "$(ratio "${wall[10000000,$threads]}" "${wall[1000000,$threads]}")" le 11
  done
else
  printf '  %-58s %10s\n' "t(10^7) / t(10^6) <= 11" "not measured (--no-10e7)"
fi
for threads in $(printf '%s\n' 1 "$cores" | sort -un); do
  target "peak memory at 10^6, threads $threads: <= 300 bytes/pore" \
    "$(echo "${peak[1000000,$threads]} * 1024 / 1000000" | bc -l | xargs printf '%.0f')" le 300
done
