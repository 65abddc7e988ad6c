#!/usr/bin/env bash
# The bash completion of Kestrum offers the switches and the dial-up connections of
# a fixture registry file, and the names and numbers it offers are the ones Kestrum
# itself accepts.
# Usage: completion_test.sh <completion script> <Kestrum program> <fixture registry file>
set -u
script=$(realpath "$1") kestrum=$(realpath "$2") fixture=$(realpath "$3")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DATA_HOME
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kestrum" "$work/run"
# No change sound: the runs below only look at the connection chosen.
printf '[Kestrum]\nChangeSound=0\n' >"$work/run/Kestrum.ini"
registry=$XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg

# shellcheck source=/dev/null
source "$script"

# What the completion of <line> leads to, one a line: each reply put where readline
# puts it (after <kept>, the text before the word it replaces), the quote readline
# closes added when needed, and the line read back by the shell as Kestrum's argument.
complete_line() {
    local line=$1 kept=$2 reply result
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${line%% *}") COMP_CWORD=1
    _kestrum
    for reply in "${COMPREPLY[@]}"; do
        [ "${line:0:${#kept}}" = "$kept" ] || { echo "bad case: [$kept] does not start [$line]"; continue; }
        for close in '' '"' "'"; do
            result=$( (eval "set -- ${kept#* }$reply$close" && printf '%s' "$*") 2>/dev/null) && break
        done
        printf '%s\n' "$result"
    done
}

expect() {
    local what=$1 expected=$2 actual=$3
    [ "$actual" = "$expected" ] || fail "$what: expected [$expected], got [$actual]"
}

all=$'-lan\n-modem\n-auto\n--help\n--version\n--uninstall\nMy ISP\nOffice "North"\nC:\\Dial\\Up\n$HOME; `x` it\'s\nCafé réseau\nLong\nLate one'

# Without a registry file: the switches and options alone.
expect "no registry file" $'-lan\n-modem\n-auto\n--help\n--version\n--uninstall' "$(complete_line 'Kestrum ' 'Kestrum ')"

cp "$fixture" "$registry"
# what | line up to the cursor | the text before the word readline replaces
cases=(
    "empty word|Kestrum |Kestrum "
    "switch prefix|Kestrum -|Kestrum "
    "option prefix|Kestrum --v|Kestrum "
    "unquoted prefix with an escaped blank|Kestrum My\\ I|Kestrum "
    "double-quoted prefix|Kestrum \"Off|Kestrum \""
    "double-quoted prefix with an escaped quote|Kestrum \"Office \\\"N|Kestrum \""
    "single-quoted prefix|Kestrum 'Caf|Kestrum '"
    "escaped dollar sign|Kestrum \\\$HO|Kestrum "
    "bare dollar sign|Kestrum \$|Kestrum "
    "dollar sign in double quotes|Kestrum \"\$|Kestrum \""
    "after a colon readline replaces only what follows it|Kestrum C:|Kestrum C:"
    "a colon inside quotes does not split|Kestrum \"C:\\\\D|Kestrum \""
    "a program run by path|./Kestrum L|./Kestrum "
    "no match|Kestrum Zzz|Kestrum "
    "numbers after -modem|Kestrum -MODEM |Kestrum -MODEM "
    "number prefix after -modem|Kestrum -modem 1|Kestrum -modem "
    "nothing after another first word|Kestrum -lan |Kestrum -lan "
)
expected=(
    "$all"
    $'-lan\n-modem\n-auto\n--help\n--version\n--uninstall'
    "--version"
    "My ISP"
    'Office "North"'
    'Office "North"'
    "Café réseau"
    '$HOME; `x` it'"'"'s'
    '$HOME; `x` it'"'"'s'
    '$HOME; `x` it'"'"'s'
    'C:\Dial\Up'
    'C:\Dial\Up'
    $'Long\nLate one'
    ""
    "$(seq 1 11 | sed 's/^/-MODEM /')"
    $'-modem 1\n-modem 10\n-modem 11'
    ""
)
for i in "${!cases[@]}"; do
    IFS='|' read -r what line kept <<<"${cases[i]}"
    expect "$what" "${expected[i]}" "$(complete_line "$line" "$kept")"
done

# Every offered name and number is one Kestrum accepts (exit 0; 1 means no such connection).
run_kestrum() {
    cp "$fixture" "$registry"
    (cd "$work/run" && "$kestrum" "$@") 2>"$work/stderr"
}
mapfile -t offered < <(complete_line 'Kestrum ' 'Kestrum ')
for name in "${offered[@]:6}"; do
    run_kestrum "$name" || fail "Kestrum does not accept the offered name [$name]: $(cat "$work/stderr")"
done
mapfile -t numbers < <(complete_line 'Kestrum -modem ' 'Kestrum -modem ')
for n in "${numbers[@]}"; do
    run_kestrum $n || fail "Kestrum does not accept the offered [$n]: $(cat "$work/stderr")"
done
run_kestrum -modem $((${#numbers[@]} + 1))
[ $? -eq 1 ] || fail "Kestrum does not have exactly the ${#numbers[@]} connections offered"
run_kestrum "Not a connection"
[ $? -eq 1 ] || fail "a value of a sub-key counts as a connection"

echo "completion checked, $failures failures"
[ "$failures" -eq 0 ]
