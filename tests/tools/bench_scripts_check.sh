#!/usr/bin/env bash
# The benchmark scripts at tiny sizes. bench/scaling.sh: every mode runs, the
# table and the targets are printed, and a program whose files depend on the
# thread count is caught. bench/core_plug.sh: it runs, removes its folder,
# and refuses a size whose estimate cannot fit.
# Usage: bench_scripts_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
expect() {
  if ! grep -qE -- "$1" "$tmp/out.txt"; then
    echo "bench_scripts_check: the output lacks /$1/" >&2
    status=1
  fi
}

if ! bash "$source_dir/bench/scaling.sh" --check --build "$build" --work "$tmp" >"$tmp/out.txt" 2>&1; then
  cat "$tmp/out.txt" >&2
  echo "bench_scripts_check: bench/scaling.sh --check failed" >&2
  exit 1
fi
expect '^\| default model \| 2000 \| [0-9.]+ s \| [0-9.]+ s \| [0-9.]+ s \| [0-9]+ MB \| [0-9]+ B \| yes \|$'
expect '^\| `eqnet drainage` \| 20000 \|'
for mode in default representative with-flow; do
  expect "same outputs on threads 1,2,[0-9]+, $mode, at 2000 20000 +met$"
done
expect 'default, 2000, all cores / durable copy of its four files: <= 2 +[0-9.]+  (met|missed)$'
expect 't\(20000\) / t\(2000\), default, --threads 1: <= 11 +[0-9.]+  (met|missed)$'

# An eqnet whose node file gains a line on two threads must be reported.
mkdir -p "$tmp/fake"
ln -s "$build/eqnet-make-statistics" "$tmp/fake/eqnet-make-statistics"
cat >"$tmp/fake/eqnet" <<FAKE
#!/usr/bin/env bash
"$build/eqnet" "\$@" || exit
if [[ " \$* " == *" --threads 2 "* ]]; then echo >>EqBerea_node1.dat; fi
FAKE
chmod +x "$tmp/fake/eqnet"
if bash "$source_dir/bench/scaling.sh" --check --modes default --build "$tmp/fake" --work "$tmp" >"$tmp/out.txt" 2>&1; then
  echo "bench_scripts_check: bench/scaling.sh ended with status 0 on files that depend on the thread count" >&2
  status=1
fi
expect 'outputs on every thread count: DIFFERENT'
expect 'same outputs on threads 1,2,[0-9]+, default, at 2000 20000 +missed$'
[ "$status" = 0 ] || cat "$tmp/out.txt" >&2

mkdir -p "$tmp/plug"
plug=(bash "$source_dir/bench/core_plug.sh" --dir "$tmp/plug" --probe 1000 --network none --build "$build")
if ! "${plug[@]}" --pores 3000 >"$tmp/out.txt" 2>&1; then
  cat "$tmp/out.txt" >&2
  echo "bench_scripts_check: bench/core_plug.sh --pores 3000 failed" >&2
  exit 1
fi
expect '^  at 1000 pores: generation [0-9.]+ s'
expect '^eqnet flow +[0-9.]+ +[0-9]+ +[0-9]+ +[0-9.]+$'
expect '^  generation: <= 300 bytes/pore +[0-9]+  (met|missed)$'
if [ -n "$(ls -A "$tmp/plug")" ]; then
  echo "bench_scripts_check: bench/core_plug.sh left files in its folder" >&2
  status=1
fi
if "${plug[@]}" --pores 1000000000000 >"$tmp/out.txt" 2>&1; then
  echo "bench_scripts_check: bench/core_plug.sh ran 10^12 pores" >&2
  status=1
fi
expect '^skipped the run of 1000000000000 pores: needs about [0-9.]+ GB of memory'
[ "$status" = 0 ] || cat "$tmp/out.txt" >&2
exit "$status"
