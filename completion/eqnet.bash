# bash completion for eqnet: its commands, their options, the values of
# --axis, and file or folder names where an option takes one.

_eqnet_options()
{
    case "$1" in
    statistics) echo "--from --pores --seed --out --help" ;;
    flow) echo "--axis --json --report --vtk --threads --water-resistivity --clay-resistivity --help" ;;
    compare) echo "--json --help" ;;
    drainage) echo "--json --table --svg --events --contact-angle --tension --max-pc --sw-step --help" ;;
    *) echo "--seed --report --report-json --vtk --flow --axis --drainage --water-resistivity --clay-resistivity --dir --out" \
            "--prefix --threads --representative --fixed-search-radius --full-table-ranks --random-fitting-rows" \
            "--boundary-from-data --clay-fraction --lengths-from-distance --reach-coordination --partners-from-ends" \
            "--rows-from-ends --lengths-from-ends --boundary-from-ends --sizes-by-spacing --no-wait --help" \
            "--version" ;;
    esac
}

_eqnet()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local command=""
    if [[ ${COMP_CWORD} -gt 1 ]]; then
        case "${COMP_WORDS[1]}" in
        statistics | flow | compare | drainage) command=${COMP_WORDS[1]} ;;
        esac
    fi
    case "$previous" in
    --axis)
        mapfile -t COMPREPLY < <(compgen -W "x y z all" -- "$current")
        return ;;
    --dir | --out | --from)
        mapfile -t COMPREPLY < <(compgen -d -- "$current")
        return ;;
    --json | --report-json | --table | --svg | --events)
        mapfile -t COMPREPLY < <(compgen -f -- "$current")
        return ;;
    --vtk)
        # A file for eqnet flow; a flag of the generating run.
        if [[ "$command" == flow ]]; then
            mapfile -t COMPREPLY < <(compgen -f -- "$current")
            return
        fi ;;
    --seed | --pores | --threads | --prefix | --water-resistivity | --clay-resistivity | --clay-fraction | \
        --contact-angle | --tension | --max-pc | --sw-step)
        COMPREPLY=()
        return ;;
    esac
    if [[ "$current" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_eqnet_options "$command")" -- "$current")
    elif [[ ${COMP_CWORD} -eq 1 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "statistics flow drainage compare" -- "$current")
    elif [[ -n "$command" ]]; then
        # Networks: a folder, a prefix or one of its four files.
        mapfile -t COMPREPLY < <(compgen -f -- "$current")
    fi
}

complete -o filenames -F _eqnet eqnet
