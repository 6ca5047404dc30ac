#!/usr/bin/env bash
# A whole core plug on one machine: a --representative run of 6 x 10^7 pores
# and `eqnet flow` on the network it makes.
#
#   bench/core_plug.sh --dir DIR [--pores N] [--threads T] [--network PREFIX|none]
#                      [--probe N] [--keep] [--force] [--build DIR]
#
# Writes everything into a temporary folder inside DIR (which must exist):
# statistics of N pores (default 60000000), resampled with `eqnet statistics
# PREFIX --pores N --seed 1` from the network PREFIX (default: the Berea
# sample beside the checkout if there is one, else Berea-like statistics of
# eqnet-make-statistics; --network none forces the latter), then
# `eqnet --seed 1 --representative --threads T` (default: all cores), then
# `eqnet flow` on its files. Reports for each step the wall time, peak memory
# (/usr/bin/time; MB and bytes per pore) and the disk it leaves, against the
# targets: generation <= 300 bytes per pore, eqnet flow <= 350 bytes per
# pore, and what the whole would take at 6 x 10^7 pores on a machine of
# 24 GB. The folder is removed at the end unless --keep.
#
# First it checks the memory available and the free disk of DIR. Above 10^6
# pores (--probe N) it measures the bytes per pore of each step on a run of
# 10^6 pores first (about a minute) and scales them to N; it stops, saying why, if the
# estimate of the statistics and the generation does not fit (at 6 x 10^7 pores the
# inputs take about 20 GB, the four files about 44 GB), and leaves out the flow
# alone, saying why, when only the flow's does not. --force runs all anyway.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
pores=60000000
threads=$(nproc)
network=auto
dir=""
keep=0
force=0
build=""
probe=1000000
usage() { sed -n '5,6p' "$0" | sed 's/^# //' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --pores) pores=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --network) network=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --force) force=1; shift ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "bench/core_plug.sh: unknown option $1" >&2; usage ;;
  esac
done
[ -n "$dir" ] || { echo "bench/core_plug.sh: --dir DIR is required (an existing folder for the files)" >&2; usage; }
[ -d "$dir" ] || { echo "bench/core_plug.sh: no folder $dir (--dir DIR: an existing folder for the files)" >&2; exit 2; }
[[ "$pores" =~ ^[1-9][0-9]*$ ]] || { echo "bench/core_plug.sh: --pores takes a whole number, not \"$pores\"" >&2; exit 2; }
bench_programs "$build" eqnet eqnet-make-statistics
eqnet="$BENCH_BUILD/eqnet"
makestats="$BENCH_BUILD/eqnet-make-statistics"
[ "$network" != auto ] || network=$(bench_sample_network "$root")
[ "$network" != none ] || network=""
plug=60000000
gb() { awk -v b="$1" 'BEGIN { printf "%.1f GB", b / 2^30 }'; }
scaled() { awk -v b="$1" -v n="$2" 'BEGIN { printf "%.0f", b * n }'; }
folder_bytes() { du -sb "$1" | cut -f1; }

work=$(mktemp -d "$(cd "$dir" && pwd)/core-plug.XXXXXX")
if [ "$keep" = 0 ]; then trap 'rm -rf "$work"' EXIT; fi

bench_header "eqnet core-plug benchmark"
echo "$pores pores, --threads $threads; statistics: ${network:-Berea-like, from eqnet-make-statistics}; folder $work"
echo "memory available $(gb "$(bench_available_memory)"), free disk $(gb "$(bench_free_disk "$work")")"

# One pass: statistics, the representative network, flow on it (unless the
# third argument is "noflow"), in a folder. Sets the figures step_wall[S],
# step_peak[S] (KB) and step_disk[S] (bytes the step adds to the folder) of
# the steps statistics, generation and flow.
declare -A step_wall step_peak step_disk
plug_pass() {
  local n=$1 folder=$2 flow=${3:-flow}
  mkdir -p "$folder"
  if [ -n "$network" ]; then
    bench_timed "$folder" "$eqnet" statistics "$network" --pores "$n" --seed 1 --out .
  else
    bench_timed "$folder" "$makestats" --pores "$n" --seed 1 --out .
  fi
  step_wall[statistics]=$BENCH_WALL step_peak[statistics]=$BENCH_PEAK_KB
  step_disk[statistics]=$(folder_bytes "$folder")
  bench_timed "$folder" "$eqnet" --seed 1 --representative --threads "$threads"
  step_wall[generation]=$BENCH_WALL step_peak[generation]=$BENCH_PEAK_KB
  step_disk[generation]=$(($(folder_bytes "$folder") - ${step_disk[statistics]}))
  unset 'step_wall[flow]' 'step_peak[flow]' 'step_disk[flow]'
  [ "$flow" = flow ] || return 0
  bench_timed "$folder" "$eqnet" flow --json flow.json
  step_wall[flow]=$BENCH_WALL step_peak[flow]=$BENCH_PEAK_KB step_disk[flow]=0
}

# The largest peak (KB) of the steps run.
largest_peak() { printf '%s\n' "${step_peak[@]}" | sort -g | tail -1; }

# Bytes per pore of memory (the larger of statistics and generation; the
# flow's) and of disk.
memory_per_pore=700 flow_per_pore=700 disk_per_pore=1200
if [ "$pores" -gt "$probe" ]; then
  echo
  echo "measuring the bytes per pore at $probe pores first ..."
  bench_room "the measuring pass at $probe pores" $((probe * 1500)) $((probe * 1500)) "$work" || exit 1
  plug_pass "$probe" "$work/probe"
  memory_per_pore=$(printf '%s\n' "${step_peak[statistics]}" "${step_peak[generation]}" | sort -g | tail -1 \
    | awk -v n="$probe" '{ print $1 * 1024 / n }')
  flow_per_pore=$(awk -v kb="${step_peak[flow]}" -v n="$probe" 'BEGIN { print kb * 1024 / n }')
  disk_per_pore=$(awk -v a="${step_disk[statistics]}" -v b="${step_disk[generation]}" -v n="$probe" 'BEGIN { print (a + b) / n }')
  printf '  at %s pores: generation %.1f s, %s B/pore; flow %.1f s, %s B/pore; disk %.0f B/pore\n' "$probe" \
    "${step_wall[generation]}" "$(bench_per_pore "${step_peak[generation]}" "$probe")" \
    "${step_wall[flow]}" "$(bench_per_pore "${step_peak[flow]}" "$probe")" "$disk_per_pore"
  rm -rf "$work/probe"
fi
need_memory=$(awk -v b="$memory_per_pore" -v n="$pores" 'BEGIN { printf "%.0f", b * n * 1.05 + 2^28 }')
need_flow=$(awk -v b="$flow_per_pore" -v n="$pores" 'BEGIN { printf "%.0f", b * n * 1.05 + 2^28 }')
need_disk=$(awk -v b="$disk_per_pore" -v n="$pores" 'BEGIN { printf "%.0f", b * n * 1.05 + 2^28 }')
echo "estimate at $pores pores: $(gb "$need_memory") of memory for statistics and generation," \
  "$(gb "$need_flow") for the flow, $(gb "$need_disk") of disk"
if ! bench_room "the run of $pores pores" "$need_memory" "$need_disk" "$work"; then
  [ "$force" = 1 ] || exit 1
  echo "running anyway (--force)"
fi
flow_step=flow
if [ "$force" = 0 ] && ! bench_room "the flow of $pores pores" "$need_flow" 0 "$work"; then
  flow_step=noflow
fi

plug_pass "$pores" "$work/plug" "$flow_step"
echo
printf '%-34s %10s %11s %8s %10s\n' step "wall (s)" "peak (MB)" "B/pore" "disk (GB)"
for step in statistics generation flow; do
  [ -n "${step_wall[$step]:-}" ] || { printf '%-34s %10s\n' "eqnet flow" "skipped"; continue; }
  printf '%-34s %10s %11s %8s %10s\n' "$(case $step in
    statistics) echo "statistics (eqnet statistics)" ;; generation) echo "eqnet --representative" ;; flow) echo "eqnet flow" ;; esac)" \
    "${step_wall[$step]}" "$(bench_mb "${step_peak[$step]}")" "$(bench_per_pore "${step_peak[$step]}" "$pores")" \
    "$(awk -v b="${step_disk[$step]}" 'BEGIN { printf "%.2f", b / 2^30 }')"
done
if [ -f "$work/plug/flow.json" ]; then
  printf 'permeability %.6g mD, formation factor %.6g\n' "$(bench_json_number "$work/plug/flow.json" permeability_mD)" \
    "$(bench_json_number "$work/plug/flow.json" formation_factor)"
fi
total_disk=$((${step_disk[statistics]} + ${step_disk[generation]}))
peak=$(($(largest_peak) * 1024))

echo
echo "Targets:"
target() { printf '  %-66s %10s  %s\n' "$1" "$2" "$(bench_verdict "$2" "$3" "$4")"; }
target "generation: <= 300 bytes/pore" "$(bench_per_pore "${step_peak[generation]}" "$pores")" le 300
if [ -n "${step_peak[flow]:-}" ]; then
  target "eqnet flow: <= 350 bytes/pore" "$(bench_per_pore "${step_peak[flow]}" "$pores")" le 350
else
  target "eqnet flow: <= 350 bytes/pore (from the $probe-pore pass; skipped here)" \
    "$(awk -v b="$flow_per_pore" 'BEGIN { printf "%.0f", b }')" le 350
fi
target "generation at 6 x 10^7 pores, from this run's bytes/pore: <= 24 GB (GB)" \
  "$(awk -v p="${step_peak[generation]}" -v n="$pores" -v m="$plug" 'BEGIN { printf "%.1f", p * 1024 / n * m / 2^30 }')" le 24
# A flow left out counts with its bytes per pore of the measuring pass.
skipped_flow=0
[ -n "${step_peak[flow]:-}" ] || skipped_flow=$flow_per_pore
target "peak memory at 6 x 10^7 pores, from this run's bytes/pore: <= 24 GB (GB)" \
  "$(awk -v p="$peak" -v n="$pores" -v f="$skipped_flow" -v m="$plug" \
    'BEGIN { b = p / n; if (f > b) b = f; printf "%.1f", b * m / 2^30 }')" le 24
printf '  %-66s %10s\n' "disk at 6 x 10^7 pores, from this run's bytes/pore (GB)" \
  "$(awk -v d="$total_disk" -v n="$pores" -v m="$plug" 'BEGIN { printf "%.1f", d / n * m / 2^30 }')"
printf '  %-66s %10s\n' "time at 6 x 10^7 pores if it grew linearly from here (min)" \
  "$(awk -v g="${step_wall[generation]}" -v f="${step_wall[flow]:-0}" -v n="$pores" -v m="$plug" 'BEGIN { printf "%.0f", (g + f) * m / n / 60 }')"
if [ "$keep" = 1 ]; then echo "kept: $work"; else echo "removed: $work"; fi
