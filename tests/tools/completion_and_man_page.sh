#!/usr/bin/env bash
# The bash completion offers every option each command's help names, and
# completes as a user types; the manual page holds every help text.
# Usage: completion_and_man_page.sh EQNET COMPLETION MANPAGE
set -euo pipefail
eqnet=$1 completion=$2 page=$3
# shellcheck source=/dev/null
source "$completion"
status=0
for command in "" statistics flow drainage compare; do
  help=$("$eqnet" $command --help)
  offered=" $(_eqnet_options "$command") "
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    if [[ "$offered" != *" $option "* ]]; then
      echo "completion of 'eqnet $command' lacks $option" >&2
      status=1
    fi
  done
  usage=$(head -1 <<<"$help" | sed 's/-/\\-/g')
  if ! grep -qF -- "$usage" "$page"; then
    echo "the manual page lacks the usage line of 'eqnet $command'" >&2
    status=1
  fi
done
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _eqnet
  echo "${COMPREPLY[*]}"
}
check() {
  local expected=$1
  shift
  local got
  got=$(complete_line "$@")
  if [[ "$got" != "$expected" ]]; then
    echo "completing '$*': got '$got', expected '$expected'" >&2
    status=1
  fi
}
check "statistics" eqnet stat
check "--axis" eqnet flow --ax
check "x y z all" eqnet flow --axis ""
check "--representative" eqnet --repr
check "--json" eqnet compare A B --js
exit $status
