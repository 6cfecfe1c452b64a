#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of usbrefirm-tool: a table of command lines and the
# words offered, then every option each command's --help names is offered
# after "--".
# Usage: CompletionTest.sh TOOL COMPLETION_FILE
set -u
tool=$1
source "$2"

failures=0
sorted() { printf '%s\n' "$@" | sort | tr '\n' ' '; }
# complete_as EXPECTED WORD...: the words offered for the last WORD.
complete_as() {
    local expected
    expected=$(sorted $1)
    shift
    COMP_WORDS=(usbrefirm-tool "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _usbrefirm_tool
    local got
    got=$(sorted "${COMPREPLY[@]}")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: usbrefirm-tool $* -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pkg-a" "$scratch/pkg-b"
touch "$scratch/pkg-image.bin"

complete_as "check" ch
complete_as "pack" pa
complete_as "--json" check --j
complete_as "--json" --color=never check --j
complete_as "--all" list --a
complete_as "--force" pack --f
complete_as "" pack --version ""
complete_as "" pack --pattern 1
complete_as "--color=auto --color=always" check --color=a
complete_as "auto always never" list --color =
complete_as "never" list --color = n
complete_as "check list pack history update" help ""
complete_as "--serial" history --se
complete_as "" history --serial ""
complete_as "$scratch/pkg-a $scratch/pkg-b" history --directory "$scratch/pkg"
complete_as "--parallel" update --par
complete_as "" update --parallel ""
complete_as "$scratch/pkg-a $scratch/pkg-b" check "$scratch/pkg"
complete_as "$scratch/pkg-a $scratch/pkg-b $scratch/pkg-image.bin" pack --version 1.10 "$scratch/pkg"
complete_as "" frobnicate ""

for command in check list pack history update; do
    COMP_WORDS=(usbrefirm-tool "$command" --)
    COMP_CWORD=2
    _usbrefirm_tool
    offered=" ${COMPREPLY[*]} "
    for option in $("$tool" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        if [[ $offered != *" $option "* && $offered != *" $option= "* ]]; then
            echo "FAIL: $command --help names $option; the completion does not offer it"
            failures=$((failures + 1))
        fi
    done
done

[[ $failures -eq 0 ]] && echo "all completions as expected"
exit $((failures > 0))
