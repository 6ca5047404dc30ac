#!/usr/bin/env bash
# Times --representative against the default model, side by side, on all
# cores and on one thread: bench/scaling.sh with those two modes.
#
#   bench/representative_speed.sh [--network PREFIX] [--pores "1000000"] [--repeats 3] [--work DIR]
#
# For each size: eqnet statistics PREFIX --pores N --seed 1 (with the throat
# places; default PREFIX the Berea sample beside the checkout); then,
# --repeats times in turn, the default run and the --representative run
# (--seed 1) with --threads 1 and with all cores (nproc), each timed whole
# by /usr/bin/time. Prints the medians, the ratio representative / default
# for each thread count (in the targets), and checks that each model's files
# are the same on one thread and on all cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
network=$(bench_sample_network "$root")
sizes=1000000
repeats=3
work=()
while [ $# -gt 0 ]; do
  case "$1" in
    --network) network=$2; shift 2 ;;
    --pores) sizes=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --work) work=(--work "$2"); shift 2 ;;
    *) echo "usage: bench/representative_speed.sh [--network PREFIX] [--pores \"1000000\"] [--repeats 3] [--work DIR]" >&2
       exit 2 ;;
  esac
done
[ -n "$network" ] && [ -f "${network}_node1.dat" ] || { echo "no network PREFIX_node1.dat (--network PREFIX)" >&2; exit 1; }
exec "$root/bench/scaling.sh" --modes "default representative" --threads "1 all" --sizes "$sizes" \
  --repeat "$repeats" --repeat-large "$repeats" --network "$network" "${work[@]}"
