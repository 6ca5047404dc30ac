#!/usr/bin/env bash
# Interrupted and concurrent eqnet runs in one folder: does the folder always
# hold one run's complete network, and nothing else?
#
#   bench/interrupted_runs.sh [--signal KILL|INT|TERM|HUP] [--trials N] [--pores N]
#   bench/interrupted_runs.sh --in-commit [--signal S] [--trials N] [--pores N]
#   bench/interrupted_runs.sh --concurrent [--trials N] [--pores N]
#   bench/interrupted_runs.sh --statistics-concurrent [--trials N] [--pores N]
#   bench/interrupted_runs.sh --run-and-statistics [--trials N] [--pores N]
#   common options: [--eqnet PATH] [--work DIR]
#
# Signal mode: the folder holds the network of --seed 1; each trial starts
# "eqnet --seed 2", sends the signal at a random moment within the length of
# a whole run, and looks at the folder: the previous set, the new set, or a
# mixed set (some files of each, or a file missing), and the hidden files
# left (temporaries, kept copies, journal, lock). Then an eqnet run that
# stops on bad input (no default.dat) is started in the folder, and the
# folder is looked at again: a run must first finish or undo what the
# interrupted one left. Default: SIGKILL, 600 trials, 20000 pores.
#
# With --in-commit the signal is sent as soon as the replacement journal
# (.EqBerea_node1.dat.eqnet-journal) appears and a few microseconds more (a random number of
# turns of an empty shell loop): around the renames of the set, the moments
# where a mixed set is possible at all.
#
# Concurrent mode: each round starts 2 to 8 runs with different seeds at once
# in the folder and checks that the folder ends with the set of exactly one
# run that exited with status 0. Default: 370 rounds.
#
# Statistics mode (--statistics-concurrent): each round starts 2 to 4
# "eqnet statistics --from SRC --pores N --seed K --out ." at once in the
# folder and checks that it ends with the three files of exactly one run
# that exited 0. Default: 300 rounds.
#
# Run-and-statistics mode (--run-and-statistics): each round starts an
# "eqnet statistics" that replaces the inputs of draw 1 by draw 2, and a
# generating run in the same folder at a random moment within the time the
# statistics take. A run that exits 0 must
# have written the network of draw 1 or of draw 2 (made from one whole set
# of inputs, never a mix), and the inputs must be one whole draw. Default:
# 200 rounds.
#
# Without --eqnet the script builds eqnet in build/ and uses that.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
signal=KILL
trials=""
pores=20000
mode=signal
inCommit=no
eqnet=""
work="$root/build/bench-work/interrupted"
while [ $# -gt 0 ]; do
  case "$1" in
    --signal) signal=$2; shift 2 ;;
    --trials) trials=$2; shift 2 ;;
    --pores) pores=$2; shift 2 ;;
    --concurrent) mode=concurrent; shift ;;
    --statistics-concurrent) mode=statistics; shift ;;
    --run-and-statistics) mode=runstatistics; shift ;;
    --in-commit) inCommit=yes; shift ;;
    --eqnet) eqnet=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) sed -n '2,37p' "$0" >&2; exit 2 ;;
  esac
done
if [ -z "$trials" ]; then
  case "$mode" in
    concurrent) trials=370 ;;
    statistics) trials=300 ;;
    runstatistics) trials=200 ;;
    *) trials=600 ;;
  esac
fi
if [ -z "$eqnet" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target eqnet eqnet-make-statistics >/dev/null
  eqnet="$root/build/eqnet"
fi
makestats="$root/build/eqnet-make-statistics"
[ -x "$makestats" ] || cmake --build "$root/build" --target eqnet-make-statistics >/dev/null

names="EqBerea_node1.dat EqBerea_node2.dat EqBerea_link1.dat EqBerea_link2.dat"
rm -rf "$work"
mkdir -p "$work/inputs" "$work/sets"
"$makestats" --pores "$pores" --seed 1 --out "$work/inputs" >/dev/null

# The network of each seed, made once in a folder of its own; its checksums
# are what the trials compare with.
declare -A setOf
reference() {
  local seed=$1 folder="$work/sets/$1"
  mkdir -p "$folder"
  cp "$work/inputs"/* "$folder/"
  (cd "$folder" && "$eqnet" --seed "$seed" </dev/null >/dev/null)
  setOf[$seed]=$(cd "$folder" && sha256sum $names | awk '{printf "%s ", $1}')
}
# "seed N", "mixed" or "missing" for the four files of the folder.
setIn() {
  local folder=$1 sums seed
  for name in $names; do
    [ -f "$folder/$name" ] || { echo mixed; return; }
  done
  sums=$(cd "$folder" && sha256sum $names | awk '{printf "%s ", $1}')
  for seed in "${!setOf[@]}"; do
    [ "${setOf[$seed]}" = "$sums" ] && { echo "seed $seed"; return; }
  done
  echo mixed
}
# Entries of the folder other than the inputs and the four network files.
leftovers() {
  (cd "$1" && ls -A | grep -v -x -e default.dat -e PoreData.txt -e throatData.txt \
    -e EqBerea_node1.dat -e EqBerea_node2.dat -e EqBerea_link1.dat -e EqBerea_link2.dat || true)
}
# The folder with the inputs and the network of seed 1 only.
reset() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp "$work/inputs"/* "$work/run/"
  for name in $names; do cp "$work/sets/1/$name" "$work/run/"; done
}

echo "eqnet interrupted-run trials: $eqnet, $pores pores, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"

if [ "$mode" = signal ]; then
  reference 1
  reference 2
  start=$(date +%s.%N)
  for _ in 1 2 3; do (cd "$work/sets/2" && "$eqnet" --seed 2 </dev/null >/dev/null); done
  runTime=$(echo "($(date +%s.%N) - $start) / 3" | bc -l)
  declare -A after recovered
  leftAfter=0 leftFiles=0 leftBytes=0 leftRecovered=0 statusOther=0
  for trial in $(seq "$trials"); do
    reset
    delay=$(awk -v seed="$trial$RANDOM" -v t="$runTime" 'BEGIN { srand(seed); printf "%.4f", rand() * t * 1.1 }')
    (cd "$work/run" && exec "$eqnet" --seed 2 </dev/null >/dev/null 2>&1) &
    pid=$!
    if [ "$inCommit" = yes ]; then
      while [ ! -e "$work/run/.EqBerea_node1.dat.eqnet-journal" ] && kill -0 "$pid" 2>/dev/null; do :; done
      for ((spin = RANDOM % 400; spin > 0; spin--)); do :; done
    else
      sleep "$delay"
    fi
    kill -s "$signal" "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    # A run that ends by the signal: 128 + its number, as the shell reports it.
    if [ "$status" -ne 0 ] && [ "$status" -ne "$((128 + $(kill -l "$signal")))" ]; then
      statusOther=$((statusOther + 1))
    fi
    state=$(setIn "$work/run")
    after[$state]=$(( ${after[$state]:-0} + 1 ))
    left=$(leftovers "$work/run")
    if [ -n "$left" ]; then
      leftAfter=$((leftAfter + 1))
      leftFiles=$((leftFiles + $(echo "$left" | wc -l)))
      leftBytes=$((leftBytes + $(cd "$work/run" && echo "$left" | xargs -d '\n' du -cb | tail -1 | cut -f1)))
    fi
    # A run that stops on bad input.
    mv "$work/run/default.dat" "$work/default.dat.aside"
    (cd "$work/run" && "$eqnet" --seed 3 </dev/null >/dev/null 2>&1) || true
    mv "$work/default.dat.aside" "$work/run/default.dat"
    state=$(setIn "$work/run")
    recovered[$state]=$(( ${recovered[$state]:-0} + 1 ))
    [ -z "$(leftovers "$work/run")" ] || leftRecovered=$((leftRecovered + 1))
  done
  if [ "$inCommit" = yes ]; then
    printf 'SIG%s as soon as the replacement journal appears, %d trials\n' "$signal" "$trials"
  else
    printf 'SIG%s at a random moment within %.3f s (1.1 x the run time), %d trials\n' "$signal" "$runTime" "$trials"
  fi
  echo "right after the signal:"
  printf '  %-30s %d\n' "previous set (seed 1)" "${after[seed 1]:-0}" "new set (seed 2)" "${after[seed 2]:-0}" \
    "MIXED set" "${after[mixed]:-0}"
  printf '  %-30s %d (%d files, %.1f MB)\n' "trials leaving other files" "$leftAfter" "$leftFiles" "$(echo "$leftBytes / 1000000" | bc -l)"
  printf '  %-30s %d\n' "exit neither 0 nor by signal" "$statusOther"
  echo "after the next run (one that stops on bad input):"
  printf '  %-30s %d\n' "previous set (seed 1)" "${recovered[seed 1]:-0}" "new set (seed 2)" "${recovered[seed 2]:-0}" \
    "MIXED set" "${recovered[mixed]:-0}"
  printf '  %-30s %d\n' "trials leaving other files" "$leftRecovered"
  echo "mixed sets: ${after[mixed]:-0} right after the signal, ${recovered[mixed]:-0} after the next run"
  exit 0
fi

inputNames="default.dat PoreData.txt throatData.txt"
# Checksums of the three statistics files of a folder.
inputSums() {
  (cd "$1" && sha256sum $inputNames 2>/dev/null | awk '{printf "%s ", $1}')
}
# The three statistics files drawn from the inputs with this seed, into a folder.
draw() {
  mkdir -p "$2"
  (cd "$2" && "$eqnet" statistics --from "$work/inputs" --pores "$pores" --seed "$1" --out . </dev/null >/dev/null)
}

if [ "$mode" = statistics ]; then
  declare -A drawOf
  for seed in 1 2 3 4; do
    draw "$seed" "$work/sets/draw$seed"
    drawOf[$seed]=$(inputSums "$work/sets/draw$seed")
  done
  mixed=0 refused=0 runs=0 leftRounds=0
  for round in $(seq "$trials"); do
    rm -rf "$work/run" && mkdir -p "$work/run"
    count=$((2 + RANDOM % 3))
    pids=()
    for k in $(seq "$count"); do
      (cd "$work/run" && exec "$eqnet" statistics --from "$work/inputs" --pores "$pores" --seed "$k" --out . \
        </dev/null >/dev/null 2>&1) &
      pids+=($!)
    done
    ok=no
    for k in $(seq "$count"); do
      status=0
      wait "${pids[$((k - 1))]}" 2>/dev/null || status=$?
      runs=$((runs + 1))
      [ "$status" -eq 0 ] || refused=$((refused + 1))
    done
    found=$(inputSums "$work/run")
    for k in $(seq "$count"); do
      [ "${drawOf[$k]}" = "$found" ] && ok=yes
    done
    [ "$ok" = yes ] || mixed=$((mixed + 1))
    [ "$(ls -A "$work/run" | wc -l)" -eq 3 ] || leftRounds=$((leftRounds + 1))
  done
  echo "$trials rounds of 2 to 4 concurrent eqnet statistics into one folder ($runs runs, $refused ended with status 1)"
  echo "rounds whose folder does not hold the three files of one draw: $mixed"
  echo "rounds leaving other files in the folder: $leftRounds"
  exit 0
fi

if [ "$mode" = runstatistics ]; then
  # The networks of seed 1 made from draw 1 and from draw 2.
  declare -A networkOf
  for k in 1 2; do
    draw "$k" "$work/sets/from$k"
    (cd "$work/sets/from$k" && "$eqnet" --seed 1 </dev/null >/dev/null)
    networkOf[$k]=$(cd "$work/sets/from$k" && sha256sum $names | awk '{printf "%s ", $1}')
  done
  start=$(date +%s.%N)
  for _ in 1 2 3; do draw 2 "$work/sets/timing"; done
  statisticsTime=$(echo "($(date +%s.%N) - $start) / 3" | bc -l)
  mixed=0 written=0 refused=0 replaced=0 mixedInputs=0 leftRounds=0
  for round in $(seq "$trials"); do
    rm -rf "$work/run" && mkdir -p "$work/run"
    cp "$work/sets/from1"/default.dat "$work/sets/from1"/PoreData.txt "$work/sets/from1"/throatData.txt "$work/run/"
    # The run starts at a random moment of the statistics' own run time, so
    # that its reading of the three files falls before, across and after
    # their replacement.
    (cd "$work/run" && exec "$eqnet" statistics --from "$work/inputs" --pores "$pores" --seed 2 --out . \
      </dev/null >/dev/null 2>&1) &
    statisticsPid=$!
    sleep "$(awk -v seed="$round$RANDOM" -v t="$statisticsTime" 'BEGIN { srand(seed); printf "%.4f", rand() * t * 1.2 }')"
    (cd "$work/run" && exec "$eqnet" --seed 1 </dev/null >/dev/null 2>&1) &
    runPid=$!
    runStatus=0 statisticsStatus=0
    wait "$runPid" 2>/dev/null || runStatus=$?
    wait "$statisticsPid" 2>/dev/null || statisticsStatus=$?
    if [ "$runStatus" -eq 0 ]; then
      written=$((written + 1))
      sums=$(cd "$work/run" && sha256sum $names | awk '{printf "%s ", $1}')
      [ "$sums" = "${networkOf[1]}" ] || [ "$sums" = "${networkOf[2]}" ] || mixed=$((mixed + 1))
    else
      refused=$((refused + 1))
    fi
    [ "$statisticsStatus" -eq 0 ] && replaced=$((replaced + 1))
    found=$(inputSums "$work/run")
    [ "$found" = "$(inputSums "$work/sets/from1")" ] || [ "$found" = "$(inputSums "$work/sets/from2")" ] \
      || mixedInputs=$((mixedInputs + 1))
    expected=3
    [ "$runStatus" -eq 0 ] && expected=7
    [ "$(ls -A "$work/run" | wc -l)" -eq "$expected" ] || leftRounds=$((leftRounds + 1))
  done
  printf '%d rounds of a generating run started within %.3f s (1.2 x its run time) of an eqnet statistics that replaces its inputs\n' \
    "$trials" "$statisticsTime"
  echo "  runs that wrote a network: $written (refused: $refused); statistics that replaced the inputs: $replaced"
  echo "networks made from a mix of two input sets: $mixed"
  echo "rounds whose inputs are not one whole draw: $mixedInputs"
  echo "rounds leaving other files in the folder: $leftRounds"
  exit 0
fi

# Concurrent rounds.
for seed in 1 2 3 4 5 6 7 8 9; do reference "$seed"; done
mixed=0 refused=0 runs=0 leftRounds=0
declare -A ends
for round in $(seq "$trials"); do
  reset
  count=$((2 + RANDOM % 7))
  pids=()
  for k in $(seq "$count"); do
    (cd "$work/run" && exec "$eqnet" --seed $((k + 1)) </dev/null >"$work/out.$k" 2>&1) &
    pids+=($!)
  done
  winners=()
  for k in $(seq "$count"); do
    status=0
    wait "${pids[$((k - 1))]}" 2>/dev/null || status=$?
    runs=$((runs + 1))
    if [ "$status" -eq 0 ]; then winners+=("seed $((k + 1))"); else refused=$((refused + 1)); fi
  done
  state=$(setIn "$work/run")
  ends[$state]=$(( ${ends[$state]:-0} + 1 ))
  ok=no
  for winner in "${winners[@]}"; do [ "$winner" = "$state" ] && ok=yes; done
  [ "$ok" = yes ] || mixed=$((mixed + 1))
  [ -z "$(leftovers "$work/run")" ] || leftRounds=$((leftRounds + 1))
done
echo "$trials rounds of 2 to 8 concurrent runs in one folder ($runs runs, $refused ended with status 1)"
echo "rounds whose folder does not hold the set of one run that exited 0: $mixed"
echo "rounds leaving other files in the folder: $leftRounds"
