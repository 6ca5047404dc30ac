#!/usr/bin/env bash
# Flow of default and representative networks beside the samples they come from.
#
#   bench/representative.sh [--data DIR] [--work DIR] [--jobs N] [--seeds "1 2 3"] [--sizes "1 10 50"] [--ablation]
#                           [--no-drainage] [--drainage-sizes "1 10"]
#
# For every sample network DIR/FOLDER/network/NAME_node1.dat ... (default DIR:
# ../shared/data beside the checkout):
#   - the sample's own figures: permeability K, formation factor F, porosity
#     (clay counted) and mean coordination (reservoir ends counted);
#   - statistics with eqnet statistics (with throatEnds.txt): the sample's own rows at 1x, resampled
#     to 10x and 50x the sample's pores (--pores, --seed 1);
#   - the octant experiment: the low-corner eighth of the sample network as a
#     network of its own (eqnet-bench-octant), its statistics resampled to 8x
#     its pores (its box then is the sample's), so that its networks should
#     flow like the whole sample;
#   - eqnet --seed S, and eqnet --seed S --representative, for each seed;
#   - the same four figures of every network (K, F and porosity from eqnet flow,
#     the coordination from eqnet-bench-representative), with its deviation from
#     the sample's, against the goals: K within 10 %, F within 15 %, porosity and
#     mean coordination within 2 %.
#   - with eqnet drainage (unless --no-drainage): the capillary pressure at
#     Sw 0.5 and the Sw where krw = kro of primary drainage, against the
#     sample's, at the sizes of --drainage-sizes (default 1x and 10x: the
#     drainage of a 50x network takes about half a minute and 1.7 GB);
# Prints a Markdown table (also written to WORK/table.md). Runs are independent
# and go N at a time (default: nproc), each eqnet on one thread.
# --ablation adds, for every model choice, a run with that choice alone and one
# with all choices but that one (--representative without it), to show what
# each choice does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/../shared/data"
work="$root/build/representative"
jobs=$(nproc)
seeds="1 2 3"
sizes="1 10 50"
ablation=0
drainage=1
drainageSizes="1 10"
while [ $# -gt 0 ]; do
  case "$1" in
    --ablation) ablation=1; shift ;;
    --no-drainage) drainage=0; shift ;;
    --drainage-sizes) drainageSizes=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: bench/representative.sh [--data DIR] [--work DIR] [--jobs N] [--seeds \"1 2 3\"] [--sizes \"1 10 50\"] [--ablation] [--no-drainage] [--drainage-sizes \"1 10\"]" >&2
       exit 2 ;;
  esac
done

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_build "$root/build" eqnet eqnet-bench-representative eqnet-bench-octant
eqnet="$root/build/eqnet"
figures="$root/build/eqnet-bench-representative"
octant="$root/build/eqnet-bench-octant"
rm -rf "$work"
mkdir -p "$work"

# Every folder of DIR with a network in network/ is a sample (folder:prefix).
samples=$(for node1 in "$data"/*/network/*_node1.dat; do
  [ -f "$node1" ] || continue
  folder=$(basename "$(dirname "$(dirname "$node1")")")
  name=$(basename "$node1" _node1.dat)
  echo "$folder:$name"
done)
[ -n "$samples" ] || { echo "no sample networks DIR/*/network/*_node1.dat in $data" >&2; exit 1; }

# The models: a name and its flags (the name may not hold blanks).
choices="--fixed-search-radius --full-table-ranks --random-fitting-rows --boundary-from-data --lengths-from-distance --reach-coordination --clay-fraction=0 --partners-from-ends --rows-from-ends --lengths-from-ends"
# Choices outside --representative, measured beside it: a model each, with
# --representative.
extras="--sizes-by-spacing --boundary-from-ends"
{
  echo "default"
  echo "representative --representative"
  for extra in $extras; do
    echo "representative+${extra#--} --representative $extra"
  done
  if [ "$ablation" = 1 ]; then
    for choice in $choices; do
      name=${choice#--}; name=${name%=0}
      echo "only-$name $choice"
      echo "all-but-$name $(echo " $choices " | sed "s| $choice | |")"
    done
  fi
} >"$work/models.txt"

# One line of figures of a network: its label, then eqnet-bench-representative's
# fields with K, F and porosity replaced by those eqnet flow prints.
figures_of() {
  local network=$1 label=$2
  local flow
  flow=$("$eqnet" flow "$network")
  local K F phi flowing
  K=$(echo "$flow" | sed -n 's/.*Absolute permeability.*(\(.*\) mD).*/\1/p')
  F=$(echo "$flow" | awk '/Formation factor/ {print $3}')
  phi=$(echo "$flow" | awk '/^  Porosity/ {print $2}')
  flowing=$(echo "$flow" | awk '/Flowing cluster/ {print $5}')
  "$figures" --no-flow "$network" | awk -v label="$label" -v K="$K" -v F="$F" -v phi="$phi" -v flowing="$flowing" '{
    $1 = label
    for (k = 2; k < NF; ++k) {
      if ($k == "K_mD") $(k + 1) = K; if ($k == "F") $(k + 1) = F; if ($k == "porosity") $(k + 1) = phi
      if ($k == "throats") throats = $(k + 1)
    }
    printf "%s flowingThroatShare %.4f\n", $0, (throats > 0 ? flowing / throats : 0) }' | tr -d '\n'
  echo " $(drainage_of "$network" "${3:-1}")"
}

# Two-phase figures of a network (eqnet drainage, primary drainage along x):
# "Pc50 P crossSw S", the capillary pressure at Sw 0.5 and the Sw where
# krw = kro; "Pc50 - crossSw -" without them.
drainage_of() {
  local network=$1
  local size=${2:-1}
  if [ "$drainage" != 1 ] || ! echo " $drainageSizes " | grep -q " $size "; then echo "Pc50 - crossSw -"; return; fi
  "$eqnet" drainage "$network" | awk '
    /Pc at Sw 0.8, 0.5, 0.3/ { split($0, parts, ")"); split(parts[2], values, ","); pc = values[2] + 0 }
    /Sw where krw = kro/ { sw = $NF }
    END { printf "Pc50 %s crossSw %s\n", pc == "" ? "-" : pc, sw == "" ? "-" : sw }'
}
export -f figures_of drainage_of

# Statistics of every sample at every size.
for sample in $samples; do
  folder=${sample%%:*}; name=${sample##*:}
  network="$data/$folder/network/$name"
  [ -f "${network}_node1.dat" ] || { echo "no sample network ${network}_node1.dat" >&2; exit 1; }
  pores=$(head -1 "${network}_node1.dat" | awk '{print $1}')
  figures_of "$network" "$folder sample -" >"$work/$folder-sample.txt"
  for size in $sizes; do
    mkdir -p "$work/$folder/$size/statistics"
    if [ "$size" = 1 ]; then
      "$eqnet" statistics "$network" --out "$work/$folder/$size/statistics" >/dev/null
    else
      "$eqnet" statistics "$network" --pores $((pores * size)) --seed 1 --out "$work/$folder/$size/statistics" >/dev/null
    fi
  done
  mkdir -p "$work/$folder/octant/statistics"
  octantPores=$("$octant" "$network" "$work/$folder/octant/Octant" | awk '{print $3}')
  figures_of "$work/$folder/octant/Octant" "$folder octant-own -" >"$work/$folder-octant.txt"
  "$eqnet" statistics "$work/$folder/octant/Octant" --pores $((octantPores * 8)) --seed 1 \
    --out "$work/$folder/octant/statistics" >/dev/null
done

# One run: copy the statistics, generate, measure, remove the network files.
run_one() {
  local folder=$1 size=$2 model=$3 seed=$4
  local dir="$work/$folder/$size/$model-$seed"
  mkdir -p "$dir"
  cp "$work/$folder/$size/statistics/"* "$dir/"
  local flags
  flags=$(awk -v m="$model" '$1 == m { $1 = ""; print }' "$work/models.txt")
  "$eqnet" --seed "$seed" --threads 1 $flags --dir "$dir" >"$dir/console.txt"
  local label=${size}x
  [ "$size" = octant ] && label=octant-8x
  figures_of "$dir/EqBerea" "$folder $label $model" "$size" >"$dir/figures.txt"
  rm -f "$dir"/EqBerea_*.dat
}
export -f run_one
export work eqnet figures drainage drainageSizes

for sample in $samples; do
  folder=${sample%%:*}
  for size in $sizes octant; do
    for model in $(awk '{print $1}' "$work/models.txt"); do
      for seed in $seeds; do
        echo "$folder $size $model $seed"
      done
    done
  done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

# The table: per sample, size and model, the mean over the seeds and the
# range, each with its deviation from the sample.
{
  cat "$work"/*-sample.txt "$work"/*-octant.txt
  cat "$work"/*/*/*/figures.txt
} | awk -v seeds="$(echo $seeds | wc -w)" -v models="$(awk '{print $1}' "$work/models.txt" | tr '\n' ' ')" \
        -v sizes="$(for size in $sizes; do printf '%sx ' "$size"; done)octant-8x" '
function field(name,   k) { for (k = 1; k <= NF; ++k) if ($k == name) return $(k + 1); return "" }
function cell(sum, low, high, target, goal,   mean, dev, mark) {
  mean = sum / seeds; dev = (mean - target) / target * 100
  mark = (low - target) / target * 100 >= -goal && (high - target) / target * 100 <= goal ? "" : " ✗"
  return sprintf("%.4g (%.4g–%.4g) %+.1f %%%s", mean, low, high, dev, mark)
}
{
  key = $1 " " $2 " " $3
  K = field("K_mD"); F = field("F"); phi = field("porosity"); z = field("coordination"); share = field("flowingThroatShare")
  pc = field("Pc50"); sw = field("crossSw")
  if ($2 == "sample") { sK[$1] = K; sF[$1] = F; sphi[$1] = phi; sz[$1] = z; sShare[$1] = sprintf("%.3f", share)
                        sPc[$1] = pc; sSw[$1] = sw; order[++samples] = $1; next }
  if ($2 == "octant-own") { oK[$1] = K; oF[$1] = F; ophi[$1] = phi; oz[$1] = z; next }
  if (!(key in n)) { keys[++count] = key; lowK[key] = highK[key] = K; lowF[key] = highF[key] = F
                     lowP[key] = highP[key] = phi; lowZ[key] = highZ[key] = z }
  shares[key] = shares[key] (shares[key] == "" ? "" : " / ") sprintf("%.3f", share)
  if (pc != "-") { sumPc[key] += pc; sumSw[key] += sw; nDrainage[key]++ }
  n[key]++; sumK[key] += K; sumF[key] += F; sumP[key] += phi; sumZ[key] += z
  if (K < lowK[key]) lowK[key] = K; if (K > highK[key]) highK[key] = K
  if (F < lowF[key]) lowF[key] = F; if (F > highF[key]) highF[key] = F
  if (phi < lowP[key]) lowP[key] = phi; if (phi > highP[key]) highP[key] = phi
  if (z < lowZ[key]) lowZ[key] = z; if (z > highZ[key]) highZ[key] = z
}
END {
  modelCount = split(models, model, " ")
  sizeCount = split(sizes, size, " ")
  print "| sample | size | model | K mD (range) vs sample | F (range) vs sample | porosity (range) vs sample | coordination (range) vs sample | K, F seed spread | throats flowing, each seed | drainage: Pc at Sw 0.5 (Pa), Sw at krw = kro |"
  print "|---|---|---|---|---|---|---|---|---|---|"
  for (s = 1; s <= samples; ++s) {
    name = order[s]
    printf "| %s | sample | own network | %.4g | %.4g | %.4g | %.4g | | %s | %s |\n", name, sK[name], sF[name], sphi[name], sz[name], sShare[name],
      sPc[name] == "-" ? "" : sprintf("%.4g, %.3f", sPc[name], sSw[name])
    for (k = 1; k <= sizeCount; ++k) {
      if (size[k] == "octant-8x" && name in oK)
        printf "| %s | octant | its own network | %.4g | %.4g | %.4g | %.4g | | | |\n", name, oK[name], oF[name], ophi[name], oz[name]
      for (m = 1; m <= modelCount; ++m) {
      key = name " " size[k] " " model[m]
      if (!(key in n)) continue
      drain = ""
      if (nDrainage[key] > 0 && sPc[name] != "-")
        drain = sprintf("%.4g %+.1f %%, %.3f %+.3f", sumPc[key] / nDrainage[key], (sumPc[key] / nDrainage[key] - sPc[name]) / sPc[name] * 100,
                        sumSw[key] / nDrainage[key], sumSw[key] / nDrainage[key] - sSw[name])
      printf "| %s | %s | %s | %s | %s | %s | %s | %.1f %%, %.1f %% | %s | %s |\n", name, size[k], model[m],
        cell(sumK[key], lowK[key], highK[key], sK[name], 10), cell(sumF[key], lowF[key], highF[key], sF[name], 15),
        cell(sumP[key], lowP[key], highP[key], sphi[name], 2), cell(sumZ[key], lowZ[key], highZ[key], sz[name], 2),
        (highK[key] - lowK[key]) / sumK[key] * seeds * 100, (highF[key] - lowF[key]) / sumF[key] * seeds * 100, shares[key], drain
      }
    }
  }
  print ""
  print "Mean over the seeds (lowest–highest), then the mean'"'"'s deviation from the sample; ✗: some seed misses the goal"
  print "(K 10 %, F 15 %, porosity 2 %, coordination 2 %). octant-8x: networks from the statistics of one octant"
  print "of the sample grown to 8x its pores, against the whole sample. Seed spread: (highest - lowest) / mean."
  print "Throats flowing: the share of the throats in the flowing cluster (eqnet flow), seed by seed."
  print "Drainage: primary drainage (eqnet drainage), mean over the seeds and its difference from the sample."
}' | tee "$work/table.md"
