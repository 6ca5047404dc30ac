#!/usr/bin/env bash
# bench/scaling.sh at a tiny size: every mode runs, the table and the targets
# are printed, and a program whose files depend on the thread count is caught.
# Usage: scaling_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
expect() {
  if ! grep -qE -- "$1" "$tmp/out.txt"; then
    echo "scaling_check: the output lacks /$1/" >&2
    status=1
  fi
}

if ! bash "$source_dir/bench/scaling.sh" --check --build "$build" --work "$tmp" >"$tmp/out.txt" 2>&1; then
  cat "$tmp/out.txt" >&2
  echo "scaling_check: bench/scaling.sh --check failed" >&2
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
  echo "scaling_check: bench/scaling.sh ended with status 0 on files that depend on the thread count" >&2
  status=1
fi
expect 'outputs on every thread count: DIFFERENT'
expect 'same outputs on threads 1,2,[0-9]+, default, at 2000 20000 +missed$'
[ "$status" = 0 ] || cat "$tmp/out.txt" >&2
exit "$status"
