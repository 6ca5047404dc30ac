# shellcheck shell=bash
# Helpers shared by the benchmark scripts: source it after `set -euo pipefail`.
#
#   bench_build BUILD TARGET...      configure and build the release targets in BUILD
#   bench_programs GIVEN TARGET...   BENCH_BUILD: GIVEN if not empty (programs used as
#                                    they are), else build/ with the targets built
#   bench_median                     median of the numbers on standard input
#   bench_ratio A B                  A / B with two decimals
#   bench_verdict X le|ge BOUND      "met" or "missed"
#   bench_per_pore KB N              a peak of KB kilobytes in bytes per pore
#   bench_mb KB                      kilobytes in MB (2^20 bytes), no decimals
#   bench_timed DIR COMMAND...       one run in DIR under GNU time: sets BENCH_WALL
#                                    (s) and BENCH_PEAK_KB; stops the script if
#                                    the command fails, with its messages
#   bench_available_memory           bytes the system can give without swapping
#   bench_free_disk DIR              bytes free on the file system of DIR
#   bench_room WHAT MEMORY DISK DIR  true if MEMORY and DISK bytes fit; else prints
#                                    "skipped WHAT: ..." and is false
#   bench_statistics EQNET MAKESTATS N DIR [PREFIX]
#                                    statistics of N pores into DIR (kept if already
#                                    there): resampled from the network PREFIX with
#                                    eqnet statistics, or Berea-like ones from
#                                    eqnet-make-statistics without PREFIX
#   bench_network EQNET MAKESTATS N DIR
#                                    Berea-like statistics of N pores and the network
#                                    of `eqnet --seed 1` from them, in DIR
#   bench_json_number FILE KEY       the number of "KEY": in a JSON file (first one)
#   bench_work PARENT NAME           a new temporary folder in PARENT, removed when
#                                    the script ends
#   bench_sample_network ROOT        the Berea sample network beside the checkout
#                                    (prefix), or nothing
#   bench_files_sum DIR NAME...      short checksum of the named files, in order
#   bench_header TITLE               the first line: title, cores, date, processor

bench_build() {
  local build=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$root/scripts/install-deps" time
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --parallel "${EQNET_BUILD_JOBS:-6}" --target "$@" >/dev/null
}

bench_programs() {
  BENCH_BUILD=$1
  shift
  if [ -z "$BENCH_BUILD" ]; then
    BENCH_BUILD="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build"
    bench_build "$BENCH_BUILD" "$@"
  fi
}

bench_median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

bench_verdict() {
  awk -v x="$1" -v op="$2" -v bound="$3" 'BEGIN { ok = (op == "le" ? x <= bound : x >= bound); print (ok ? "met" : "missed") }'
}

bench_per_pore() { awk -v kb="$1" -v n="$2" 'BEGIN { printf "%.0f", kb * 1024 / n }'; }

bench_mb() { awk -v kb="$1" 'BEGIN { printf "%.0f", kb / 1024 }'; }

bench_timed() {
  local dir=$1 log
  shift
  log=$(mktemp)
  if ! (cd "$dir" && exec /usr/bin/time -f "%e %M" -o "$log.time" "$@" </dev/null >"$log" 2>&1); then
    echo "benchmark run failed in $dir: $*" >&2
    tail -n 20 "$log" >&2
    rm -f "$log" "$log.time"
    exit 1
  fi
  # shellcheck disable=SC2034 # results for the caller
  read -r BENCH_WALL BENCH_PEAK_KB <"$log.time"
  rm -f "$log" "$log.time"
}

bench_available_memory() { awk '/^MemAvailable:/ { printf "%.0f", $2 * 1024 }' /proc/meminfo; }

bench_free_disk() { df -P -B1 "$1" | awk 'NR == 2 { print $4 }'; }

bench_room() {
  local what=$1 memory=$2 disk=$3 dir=$4 have_memory have_disk
  have_memory=$(bench_available_memory)
  have_disk=$(bench_free_disk "$dir")
  awk -v m="$memory" -v hm="$have_memory" -v d="$disk" -v hd="$have_disk" -v what="$what" 'BEGIN {
    g = 1024 * 1024 * 1024
    if (m > hm) { printf "skipped %s: needs about %.1f GB of memory, %.1f GB available\n", what, m / g, hm / g; exit 1 }
    if (d > hd) { printf "skipped %s: needs about %.1f GB of disk, %.1f GB free\n", what, d / g, hd / g; exit 1 }
  }'
}

bench_statistics() {
  local eqnet=$1 makestats=$2 pores=$3 dir=$4 prefix=${5:-}
  local source="make-statistics"
  [ -z "$prefix" ] || source="$prefix"
  if [ -f "$dir/default.dat" ] && [ "$(cat "$dir/.source" 2>/dev/null)" = "$source $pores" ]; then
    return
  fi
  mkdir -p "$dir"
  if [ -n "$prefix" ]; then
    "$eqnet" statistics "$prefix" --pores "$pores" --seed 1 --out "$dir" </dev/null >/dev/null
  else
    "$makestats" --pores "$pores" --seed 1 --out "$dir" >/dev/null
  fi
  echo "$source $pores" >"$dir/.source"
}

bench_network() {
  local eqnet=$1 makestats=$2 pores=$3 dir=$4
  bench_statistics "$eqnet" "$makestats" "$pores" "$dir"
  (cd "$dir" && "$eqnet" --seed 1 </dev/null >/dev/null)
}

bench_json_number() { grep -m1 -o "\"$2\": *[-+0-9.eE]*" "$1" | sed 's/.*: *//'; }

bench_work() {
  mkdir -p "$1"
  BENCH_WORK=$(mktemp -d "$(cd "$1" && pwd)/$2.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$BENCH_WORK'" EXIT
}

bench_sample_network() {
  local node1
  node1=$(ls "$1"/../shared/data/berea/network/*_node1.dat 2>/dev/null | head -1 || true)
  [ -z "$node1" ] || echo "${node1%_node1.dat}"
}

bench_files_sum() {
  local dir=$1
  shift
  (cd "$dir" && cat "$@" | md5sum | cut -c1-12)
}

bench_header() {
  echo "$1: $(nproc) cores (nproc), $(date -u +%Y-%m-%dT%H:%MZ), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(awk '/^MemTotal:/ { printf "%.0f GB of memory", $2 / 1048576 }' /proc/meminfo)"
}
