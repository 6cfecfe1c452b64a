# bash completion for usbrefirm-tool: its commands, each command's options,
# the values of --color, and folders (check, list, update, history
# --directory) or files (pack) as operands.
# Needs bash alone; installed where bash-completion loads it on demand.

_usbrefirm_tool() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD-2]}
    COMPREPLY=()

    # The value of --color, whether bash split the word at "=" or not.
    if [[ $cur == --color=* ]]; then
        COMPREPLY=($(compgen -P --color= -W "auto always never" -- "${cur#--color=}"))
        return
    fi
    if [[ $prev == --color && $cur == = ]]; then
        COMPREPLY=(auto always never)
        return
    fi
    if [[ $before == --color && $prev == = ]]; then
        COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
        return
    fi

    # The command: the first word that is neither an option nor part of one.
    local command= i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* || $word == = || ${COMP_WORDS[i-1]} == = ]] && continue
        command=$word
        break
    done

    local common="-h --help -V --color="
    local options operands=-d
    case $command in
        "") options="check list pack history update help $common --version"; operands= ;;
        help) options="check list pack history update"; operands= ;;
        check) options="--json -v --verbose $common --version" ;;
        list) options="-a --all --json $common --version" ;;
        pack)
            # --version is the firmware's here; its value and --pattern's are the user's own.
            [[ $prev == --version || $prev == --pattern ]] && return
            options="--version --pattern -f --force $common"
            operands=-f ;;
        history)
            # --serial's and --since's values are the user's own; --directory takes a folder.
            [[ $prev == --serial || $prev == -s || $prev == --since || $prev == -S ]] && return
            if [[ $prev == --directory || $prev == -D ]]; then
                COMPREPLY=($(compgen -d -- "$cur"))
                return
            fi
            options="--json -s --serial -S --since -D --directory $common --version"
            operands= ;;
        update)
            # The number of printers at a time and the firmware file's name are the user's own.
            [[ $prev == --parallel || $prev == -j || $prev == --file ]] && return
            options="-j --parallel -y --yes --file --json $common --version" ;;
        *) return ;;
    esac
    if [[ $cur == -* || -z $operands ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
            compopt -o nospace 2>/dev/null
        fi
        return
    fi
    COMPREPLY=($(compgen $operands -- "$cur"))
}
complete -o filenames -F _usbrefirm_tool usbrefirm-tool
