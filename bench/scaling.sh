#!/usr/bin/env bash
# Scaling benchmark of every mode of eqnet, with the performance targets.
#
#   bench/scaling.sh [--sizes "100000 1000000 10000000"] [--modes "default representative with-flow flow drainage"]
#                    [--large-modes MODES] [--threads "1 2 all"] [--repeat R] [--repeat-large R]
#                    [--network PREFIX|none] [--baseline BUILD | --baseline-commit REV]
#                    [--work DIR] [--build DIR] [--phases] [--keep] [--check]
#
# For each size N (pores), from the same statistics of N pores (resampled with
# `eqnet statistics PREFIX --pores N --seed 1` from the network PREFIX, by
# default the Berea sample beside the checkout if there is one, else
# Berea-like statistics of eqnet-make-statistics; --network none forces the
# latter), measures whole runs of each mode on each thread count (`all` is
# nproc), each under /usr/bin/time: wall time and peak memory (MB and bytes
# per pore). The modes:
#   default         eqnet --seed 1 --threads T
#   representative  eqnet --seed 1 --threads T --representative
#   with-flow       eqnet --seed 1 --threads T --flow --report-json FILE
#   flow            eqnet flow --json FILE on the default network
#   drainage        eqnet drainage --json FILE on the default network
# (flow and drainage on each thread count with --threads T if they take it,
# else once, at their own thread count). Beside them: the time of copying the
# default run's four files on the same disk, plain and made durable (cp, then
# sync of the copies, after a sync), and with --baseline the eqnet of another
# build folder (single-threaded, say of e84c6a3; --baseline-commit builds
# that commit in a temporary folder) on one thread at sizes below 10^7.
# The R repeats (default 3; --repeat-large for 10^7 pores and more, default 1)
# go round all modes in turn, so ratios are measured side by side; every
# figure is a median. The outputs (the four network files, the flow and
# drainage JSON) must be byte-identical for every thread count: the script
# ends with status 1 if they are not.
#
# Before each mode at each size it checks the memory available and the free
# disk of the work folder against an estimate (the bytes per pore measured
# at the size before, or a generous guess), and skips, with a line saying
# why, what cannot fit. At 10^7 pores the inputs take about 3.3 GB, each
# network 7 GB; the default run about 3 GB of memory, flow and drainage
# many more. --large-modes sets the modes at 10^7 pores and more (default:
# those of --modes).
#
# Output: a line per mode, size and thread count once a size is done (and
# each run on standard error as it ends); then a Markdown
# table of the whole run (to paste into the docs); last, each target with its
# figure and "met" or "missed". --phases adds the phase times of
# eqnet-bench-phases at sizes below 10^7. --check is a quick test of the
# script itself (3000 pores, every mode, 1, 2 and all threads, one repeat).
# The work folder is a temporary folder inside DIR (default: build/), removed
# at the end unless --keep. --build DIR uses the programs built in DIR as they
# are (no build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

sizes="100000 1000000 10000000"
modes="default representative with-flow flow drainage"
large_modes=""
thread_list="1 2 all"
repeat=3
repeat_large=1
network=auto
baseline=""
baseline_commit=""
work_parent="$root/build"
build=""
phases=0
keep=0
# The sizes of the targets (10^6 pores, and 10^7 for the growth from 10^6).
m6=1000000
m7=10000000
usage() { sed -n '4,7p' "$0" | sed 's/^# //' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --large-modes) large_modes=$2; shift 2 ;;
    --threads) thread_list=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --repeat-large) repeat_large=$2; shift 2 ;;
    --network) network=$2; shift 2 ;;
    --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
    --baseline-commit) baseline_commit=$2; shift 2 ;;
    --work) work_parent=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --phases) phases=1; shift ;;
    --keep) keep=1; shift ;;
    --check) sizes="2000 20000"; m6=2000; m7=20000; repeat=1; repeat_large=1; network=none; shift ;;
    *) echo "bench/scaling.sh: unknown option $1" >&2; usage ;;
  esac
done
[ -n "$large_modes" ] || large_modes=$modes
for mode in $modes $large_modes; do
  case "$mode" in
    default | representative | with-flow | flow | drainage) ;;
    *) echo "bench/scaling.sh: unknown mode \"$mode\" (default, representative, with-flow, flow, drainage)" >&2; exit 2 ;;
  esac
done
cores=$(nproc)
threads_all=$(for t in $thread_list; do [ "$t" = all ] && echo "$cores" || echo "$t"; done | sort -un | tr '\n' ' ')

targets=(eqnet eqnet-make-statistics)
[ "$phases" = 0 ] || targets+=(eqnet-bench-phases)
bench_programs "$build" "${targets[@]}"
build=$BENCH_BUILD
eqnet="$build/eqnet"
makestats="$build/eqnet-make-statistics"
mkdir -p "$work_parent"
work=$(mktemp -d "$(cd "$work_parent" && pwd)/scaling.XXXXXX")
if [ "$keep" = 0 ]; then trap 'rm -rf "$work"' EXIT; fi

if [ -n "$baseline_commit" ]; then
  echo "building the baseline $baseline_commit in $work/baseline-build ..."
  mkdir -p "$work/baseline-source"
  git -C "$root" archive "$baseline_commit" | tar -x -C "$work/baseline-source"
  cmake -S "$work/baseline-source" -B "$work/baseline-build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/baseline-build" --parallel "${EQNET_BUILD_JOBS:-6}" --target eqnet >/dev/null
  baseline="$work/baseline-build"
fi
baseline_name=${baseline_commit:-$baseline}
if [ -n "$baseline" ] && [ ! -x "$baseline/eqnet" ]; then
  echo "bench/scaling.sh: no eqnet in the baseline build folder $baseline" >&2
  exit 2
fi
[ "$network" != auto ] || network=$(bench_sample_network "$root")
[ "$network" != none ] || network=""
flow_threads=0
"$eqnet" flow --help 2>/dev/null | grep -q -- '--threads' && flow_threads=1
drainage_threads=0
"$eqnet" drainage --help 2>/dev/null | grep -q -- '--threads' && drainage_threads=1
outputs=(EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat)

bench_header "eqnet scaling benchmark"
echo "medians of $repeat runs ($repeat_large at 10^7 pores and more); threads $threads_all; work folder $work"
echo "statistics: ${network:-Berea-like, from eqnet-make-statistics} (--seed 1)"
[ "$flow_threads" = 1 ] || echo "eqnet flow takes no --threads: it runs once per repeat, at its own thread count"
[ "$drainage_threads" = 1 ] || echo "eqnet drainage takes no --threads: it runs once per repeat, at its own thread count"
[ -z "$baseline" ] || echo "baseline: $baseline/eqnet (run without --threads)"

# Figures by "mode|pores|threads": wall times and peaks (KB), one per repeat;
# the checksum of the outputs of the first repeat.
declare -A walls peaks sums
# Memory estimates in bytes per pore before a mode has been measured, then
# what it took at the size before; and the bytes per pore of the four files.
declare -A est_memory=([default]=600 [representative]=900 [with-flow]=1500 [flow]=1500 [drainage]=4000 [baseline]=600)
est_files=800
differs=0

label() { case "$1" in 100000) echo "10^5" ;; 1000000) echo "10^6" ;; 10000000) echo "10^7" ;; 100000000) echo "10^8" ;; *) echo "$1" ;; esac; }
record() { walls[$1]="${walls[$1]:-} $2"; [ -z "${3:-}" ] || peaks[$1]="${peaks[$1]:-} $3"; }
# The median wall time (s) and peak (KB) of a key; empty if not measured.
wall_of() { [ -z "${walls[$1]:-}" ] || echo "${walls[$1]}" | tr ' ' '\n' | grep . | bench_median; }
peak_of() { [ -z "${peaks[$1]:-}" ] || echo "${peaks[$1]}" | tr ' ' '\n' | grep . | bench_median; }
# The thread counts a mode runs on ("own": a command without --threads).
threads_of() {
  case "$1" in
    flow) [ "$flow_threads" = 1 ] && echo "$threads_all" || echo own ;;
    drainage) [ "$drainage_threads" = 1 ] && echo "$threads_all" || echo own ;;
    baseline) echo 1 ;;
    *) echo "$threads_all" ;;
  esac
}
# The thread count of the "all cores" figure of a mode.
top_of() {
  if [ "$(threads_of "$1")" = own ]; then
    echo own
  elif [[ " $threads_all " == *" $cores "* ]]; then
    echo "$cores"
  else
    echo none
  fi
}
link_inputs() {
  local from=$1 to=$2 file
  mkdir -p "$to"
  for file in "$from"/*; do
    [ -f "$file" ] || continue
    [ -e "$to/$(basename "$file")" ] || ln "$file" "$to/" 2>/dev/null || cp "$file" "$to/"
  done
}

# One run of a mode at N pores on T threads, repeat R.
one_run() {
  local mode=$1 n=$2 t=$3 r=$4 dir="$work/n$2/$1" key="$1|$2|$3"
  local network="$work/n$n/default" args=()
  case "$mode" in
    default | baseline)
      rm -f "${outputs[@]/#/$dir/}"
      if [ "$mode" = default ]; then
        bench_timed "$dir" "$eqnet" --seed 1 --threads "$t"
      else
        bench_timed "$dir" "$baseline/eqnet" --seed 1
      fi
      record "$key" "$BENCH_WALL" "$BENCH_PEAK_KB"
      [ "$r" != 1 ] || sums[$key]=$(bench_files_sum "$dir" "${outputs[@]}")
      [ "$mode" = default ] || rm -f "${outputs[@]/#/$dir/}" ;;
    representative | with-flow)
      args=(--seed 1 --threads "$t")
      if [ "$mode" = representative ]; then args+=(--representative); else args+=(--flow --report-json report.json); fi
      bench_timed "$dir" "$eqnet" "${args[@]}"
      record "$key" "$BENCH_WALL" "$BENCH_PEAK_KB"
      if [ "$r" = 1 ] && [ "$mode" = representative ]; then sums[$key]=$(bench_files_sum "$dir" "${outputs[@]}"); fi
      if [ "$r" = 1 ] && [ "$mode" = with-flow ]; then sums[$key]=$(bench_files_sum "$dir" report.json); fi
      rm -f "${outputs[@]/#/$dir/}" ;;
    flow | drainage)
      args=("$mode" --json "$mode.json")
      [ "$t" = own ] || args+=(--threads "$t")
      bench_timed "$network" "$eqnet" "${args[@]}"
      record "$key" "$BENCH_WALL" "$BENCH_PEAK_KB"
      [ "$r" != 1 ] || sums[$key]=$(bench_files_sum "$network" "$mode.json") ;;
  esac
}

since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
# The default run's four files copied on the same disk: plain, then made
# durable as eqnet makes its files (a sync first, then cp and sync of the copies).
copy_run() {
  local n=$1 from="$work/n$1/default" to="$work/n$1/copy" start
  rm -rf "$to" && mkdir -p "$to"
  start=$(date +%s.%N)
  cp "${outputs[@]/#/$from/}" "$to/"
  record "copy|$n|-" "$(since "$start")"
  rm -rf "$to" && mkdir -p "$to"
  sync
  start=$(date +%s.%N)
  cp "${outputs[@]/#/$from/}" "$to/"
  sync "${outputs[@]/#/$to/}"
  record "synced|$n|-" "$(since "$start")"
  rm -rf "$to"
}

# The modes that fit at N pores, in the order they run (the default run
# first: flow and drainage read its network).
fitting_modes() {
  local n=$1 wanted=$2 mode memory disk fits=""
  for mode in default baseline representative with-flow flow drainage; do
    if [ "$mode" = baseline ]; then
      [ -n "$baseline" ] && [ "$n" -lt 10000000 ] && [[ " $wanted " == *" default "* ]] || continue
    else
      [[ " $wanted " == *" $mode "* ]] || continue
    fi
    if [[ "$mode" == flow || "$mode" == drainage ]] && [[ " $fits " != *" default "* ]]; then
      echo "skipped $mode at $(label "$n") pores: it reads the default run's network, not made at this size" >&2
      continue
    fi
    memory=$(awk -v b="${est_memory[$mode]}" -v n="$n" 'BEGIN { printf "%.0f", b * n * 1.15 + 100 * 2^20 }')
    disk=0
    [[ "$mode" == flow || "$mode" == drainage ]] || disk=$(awk -v b="$est_files" -v n="$n" 'BEGIN { printf "%.0f", 2 * b * n }')
    if bench_room "$mode at $(label "$n") pores" "$memory" "$disk" "$work" >&2; then
      fits="$fits $mode"
    fi
  done
  echo "$fits"
}

# Rows of one mode at N pores, and whether its outputs are the same on every thread count.
print_rows() {
  local mode=$1 n=$2 t key first="" same=identical
  for t in $(threads_of "$mode"); do
    key="$mode|$n|$t"
    [ -n "${walls[$key]:-}" ] || continue
    printf '%-15s %10s %8s %9.2f %10s %8s  %s\n' "$mode" "$n" "$t" "$(wall_of "$key")" "$(bench_mb "$(peak_of "$key")")" \
      "$(bench_per_pore "$(peak_of "$key")" "$n")" "${sums[$key]}"
    [ -n "$first" ] || first=${sums[$key]}
    [ "$first" = "${sums[$key]}" ] || same=DIFFERENT
  done
  if [ "$mode" = baseline ]; then
    [ "$first" = "${sums[default|$n|1]:-}" ] && same="the default run's files" || same="files DIFFERENT from the default run's"
    printf '%15s outputs: %s\n' "" "$same"
    return
  fi
  [ "$(threads_of "$mode")" != own ] || same="one thread count"
  printf '%15s outputs on every thread count: %s\n' "" "$same"
  sums[same|$mode|$n]=$same
  [ "$same" != DIFFERENT ] || differs=1
}

run_size() {
  local n=$1 count=$repeat wanted=$modes mode t r active worst
  if [ "$n" -ge 10000000 ]; then count=$repeat_large; wanted=$large_modes; fi
  echo
  echo "$(label "$n") pores ($n), $count repeat(s):"
  bench_room "statistics of $(label "$n") pores" 0 "$((n * 400))" "$work" || return 0
  bench_statistics "$eqnet" "$makestats" "$n" "$work/n$n/inputs" "$network"
  active=$(fitting_modes "$n" "$wanted")
  for mode in $active; do
    [[ "$mode" == flow || "$mode" == drainage ]] || link_inputs "$work/n$n/inputs" "$work/n$n/$mode"
  done
  for r in $(seq "$count"); do
    for mode in $active; do
      for t in $(threads_of "$mode"); do
        one_run "$mode" "$n" "$t" "$r"
        echo "  ($mode, $n pores, threads $t, repeat $r/$count: $BENCH_WALL s)" >&2
      done
      [ "$mode" != default ] || copy_run "$n"
    done
  done
  printf '%-15s %10s %8s %9s %10s %8s  %s\n' mode pores threads "wall (s)" "peak (MB)" "B/pore" "outputs"
  for mode in $active; do
    print_rows "$mode" "$n"
    worst=0
    for t in $(threads_of "$mode"); do
      worst=$(awk -v kb="$(peak_of "$mode|$n|$t")" -v n="$n" -v w="$worst" 'BEGIN { v = kb * 1024 / n; print (v > w ? v : w) }')
    done
    est_memory[$mode]=$worst
  done
  if [[ " $active " == *" default "* ]]; then
    est_files=$(du -cb "${outputs[@]/#/$work/n$n/default/}" | tail -1 | awk -v n="$n" '{ print $1 / n }')
    sums[files|$n]=$(du -cm "${outputs[@]/#/$work/n$n/default/}" | tail -1 | cut -f1)
    printf 'copying the default run'"'"'s four files (%s MB) on the same disk: %.2f s; made durable: %.2f s\n' \
      "${sums[files|$n]}" "$(wall_of "copy|$n|-")" "$(wall_of "synced|$n|-")"
  fi
  find "$work/n$n" -name 'EqBerea_*.dat' -delete
  [ "$n" -lt 10000000 ] || rm -rf "$work/n$n"
}

for n in $sizes; do run_size "$n"; done

# Phase times (eqnet-bench-phases) at sizes below 10^7, medians of R runs.
if [ "$phases" = 1 ]; then
  echo
  echo "phase times (s) of the default model, medians of $repeat:"
  printf '%-10s %8s %7s %7s %8s %7s %7s %8s\n' pores threads read place connect assign write total
  for n in $sizes; do
    [ "$n" -lt 10000000 ] && [ -d "$work/n$n/default" ] || continue
    for t in $threads_all; do
      runs=$(for _ in $(seq "$repeat"); do "$build/eqnet-bench-phases" --seed 1 --threads "$t" "$work/n$n/default"; done)
      printf '%-10s %8s' "$n" "$t"
      for field in 4 6 8 10 12 14; do printf ' %7s' "$(echo "$runs" | awk -v f=$field '{ print $f }' | bench_median)"; done
      echo
    done
    find "$work/n$n" -name 'EqBerea_*.dat' -delete
  done
fi

asked() {
  local mode
  for mode in "$@"; do [[ " $modes $large_modes " == *" $mode "* ]] || return 1; done
}
mode_name() {
  case "$1" in
    default) echo "default model" ;;
    baseline) echo "baseline ($baseline_name)" ;;
    representative) echo "\`--representative\`" ;;
    with-flow) echo "run with \`--flow\`" ;;
    flow) echo "\`eqnet flow\`" ;;
    drainage) echo "\`eqnet drainage\`" ;;
  esac
}
# The thread count of the figure shown in the column of T threads ("" if none).
column_key() {
  local mode=$1 t=$2 top
  top=$(echo "$threads_all" | awk '{ print $NF }')
  case "$(threads_of "$mode")" in
    own) [ "$t" = "$top" ] && echo own ;;
    *) [[ " $(threads_of "$mode") " == *" $t "* ]] && echo "$t" ;;
  esac
  return 0
}
markdown_table() {
  local header="| mode | pores |" rule="|---|---|" t mode n key row shown peak_key same mark
  for t in $threads_all; do
    header+=" $t thread$([ "$t" = 1 ] || echo s) |"
    rule+="---|"
  done
  echo "$header peak memory | per pore | same bytes on 1–$cores threads |"
  echo "$rule---|---|---|"
  for mode in default baseline representative with-flow flow drainage; do
    for n in $sizes; do
      row="| $(mode_name "$mode") | $(label "$n") |" shown=0 peak_key=""
      for t in $threads_all; do
        key=$(column_key "$mode" "$t")
        if [ -n "$key" ] && [ -n "${walls[$mode|$n|$key]:-}" ]; then
          mark=""
          [ "$key" != own ] || mark="*"
          row+=" $(printf '%.2f' "$(wall_of "$mode|$n|$key")") s$mark |"
          shown=1 peak_key="$mode|$n|$key"
        else
          row+=" |"
        fi
      done
      [ "$shown" = 1 ] || continue
      same=${sums[same|$mode|$n]:-}
      case "$same" in identical) same=yes ;; DIFFERENT) same="**no**" ;; "") same="files as the default run's" ;; *) same="—" ;; esac
      [ "$mode" != baseline ] || [ "${sums[$peak_key]}" = "${sums[default|$n|1]:-}" ] || same="**files differ**"
      echo "$row $(bench_mb "$(peak_of "$peak_key")") MB | $(bench_per_pore "$(peak_of "$peak_key")" "$n") B | $same |"
    done
  done
}

echo
echo "Markdown table: medians of wall time; peak memory (MB of 2^20 bytes) of the run in the last filled column; $cores cores (nproc):"
echo
markdown_table
own_threads=()
if asked flow && [ "$flow_threads" = 0 ]; then own_threads+=("eqnet flow"); fi
if asked drainage && [ "$drainage_threads" = 0 ]; then own_threads+=("eqnet drainage"); fi
if [ ${#own_threads[@]} -gt 0 ]; then
  echo "* $(printf '%s / ' "${own_threads[@]}" | sed 's| / $||') takes no --threads: run at its own thread count."
fi
for n in $sizes; do
  [ -n "${walls[copy|$n|-]:-}" ] || continue
  printf 'Copying the four files of the default run at %s pores (%s MB) on the same disk: %.2f s; made durable (cp, sync): %.2f s.\n' \
    "$(label "$n")" "${sums[files|$n]}" "$(wall_of "copy|$n|-")" "$(wall_of "synced|$n|-")"
done

# The targets, each with its figure.
target() { printf '  %-70s %9s  %s\n' "$1" "$2" "$(bench_verdict "$2" "$3" "$4")"; }
unmeasured() { printf '  %-70s %9s  %s\n' "$1" "-" "not measured${2:+ ($2)}"; }
# A ratio of two keys' wall times against a bound, or "not measured".
ratio_target() {
  local text=$1 a=$2 b=$3 op=$4 bound=$5
  if [ -n "${walls[$a]:-}" ] && [ -n "${walls[$b]:-}" ]; then
    target "$text" "$(bench_ratio "$(wall_of "$a")" "$(wall_of "$b")")" "$op" "$bound"
  else
    unmeasured "$text"
  fi
}
memory_target() {
  local text=$1 key=$2 n=$3
  if [ -n "${peaks[$key]:-}" ]; then target "$text" "$(bench_per_pore "$(peak_of "$key")" "$n")" le 300; else unmeasured "$text"; fi
}
echo
echo "Targets ($cores cores; 'all cores' = --threads $cores):"
all=$(top_of default)
fall=$(top_of flow)
dall=$(top_of drainage)
l6=$(label $m6)
l7=$(label $m7)
if asked default representative; then
  for n in $m6 $m7; do
    ratio_target "--representative / default, $(label "$n"), all cores: <= 1.5" "representative|$n|$all" "default|$n|$all" le 1.5
    ratio_target "--representative / default, $(label "$n"), 1 thread: <= 1.5" "representative|$n|1" "default|$n|1" le 1.5
  done
fi
if asked default; then
  ratio_target "default, $l6, all cores / durable copy of its four files: <= 2" "default|$m6|$all" "synced|$m6|-" le 2
  if [ -n "$baseline" ]; then
    ratio_target "baseline / default, $l6, 1 thread (baseline $baseline_name): >= 1.5" \
      "baseline|$m6|1" "default|$m6|1" ge 1.5
  else
    unmeasured "baseline (e84c6a3) / default, $l6, 1 thread: >= 1.5" "no --baseline"
  fi
  for t in 1 "$all"; do
    ratio_target "t($l7) / t($l6), default, --threads $t: <= 11" "default|$m7|$t" "default|$m6|$t" le 11
  done
fi
if asked default flow; then
  ratio_target "eqnet flow / default run, $l6, all cores: <= 1" "flow|$m6|$fall" "default|$m6|$all" le 1
fi
if asked flow; then
  if [ -n "${peaks[flow|$m6|$fall]:-}" ]; then
    target "eqnet flow, $l6: <= 350 bytes/pore" "$(bench_per_pore "$(peak_of "flow|$m6|$fall")" $m6)" le 350
  else
    unmeasured "eqnet flow, $l6: <= 350 bytes/pore"
  fi
fi
if asked default flow with-flow; then
  if [ -n "${walls[with-flow|$m6|$all]:-}" ] && [ -n "${walls[flow|$m6|$fall]:-}" ] && [ -n "${walls[default|$m6|$all]:-}" ]; then
    added=$(awk -v a="$(wall_of "with-flow|$m6|$all")" -v b="$(wall_of "default|$m6|$all")" -v f="$(wall_of "flow|$m6|$fall")" \
      'BEGIN { printf "%.2f", (a - b) / f }')
    target "time --flow adds to a run / eqnet flow's, $l6, all cores: <= 1" "$added" le 1
    added=$(awk -v a="$(peak_of "with-flow|$m6|$all")" -v b="$(peak_of "default|$m6|$all")" -v f="$(peak_of "flow|$m6|$fall")" \
      'BEGIN { printf "%.2f", (a - b) / f }')
    target "memory --flow adds to a run / eqnet flow's peak, $l6, all cores: <= 1" "$added" le 1
  else
    unmeasured "what --flow adds to a run, against eqnet flow's own time and memory"
  fi
fi
if asked flow drainage; then
  ratio_target "eqnet drainage / eqnet flow, $l6: <= 10" "drainage|$m6|$dall" "flow|$m6|$fall" le 10
fi
for mode in default representative; do
  asked "$mode" || continue
  for n in $m6 $m7; do
    memory_target "generation, $mode, $(label "$n"), all cores: <= 300 bytes/pore" "$mode|$n|$all" "$n"
  done
done
for mode in default representative with-flow flow drainage; do
  found="" verdict=met
  for n in $sizes; do
    case "${sums[same|$mode|$n]:-}" in
      identical) found+=" $(label "$n")" ;;
      DIFFERENT) found+=" $(label "$n")" verdict=missed ;;
    esac
  done
  if [ -n "$found" ]; then
    printf '  %-70s %9s  %s\n' "same outputs on threads $(echo $threads_all | tr ' ' ','), $mode, at${found}" "" "$verdict"
  elif [[ " $modes " == *" $mode "* ]]; then
    unmeasured "same outputs on every thread count, $mode" "$([ "$(threads_of "$mode")" = own ] && echo "no --threads")"
  fi
done
exit "$differs"
