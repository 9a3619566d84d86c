#!/usr/bin/env bash
# co2ctl's bash completion, as bash-completion runs it: each line of the table below is
# split into words as bash splits a command line, the completion function is called as bash
# calls it, and what it offers (COMPREPLY, sorted) must be exactly what the table says.
#
#   tst_completion.sh COMPLETION_FILE
set -uo pipefail
completion=$1

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || {
    echo "FAIL: bash-completion is not installed" >&2
    exit 1
}
# shellcheck disable=SC1090
source "$completion"
[[ $(complete -p co2ctl 2>/dev/null) == 'complete -F _co2ctl co2ctl' ]] || {
    echo "FAIL: $completion does not complete co2ctl" >&2
    exit 1
}

# compopt changes how bash shows the offers, and works only while bash itself completes.
compopt() { :; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/serial/by-id"
touch "$scratch/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0" "$scratch/serial/by-path"

# Completes LINE (the cursor at its end) and prints the offers, sorted, on one line.
offers() {
    local line=$1
    # bash splits at blanks, and makes "=" and ":" words of their own (COMP_WORDBREAKS).
    local -a words=()
    local rest=$line token
    while [[ -n $rest ]]; do
        if [[ $rest =~ ^[[:space:]]+ ]]; then
            rest=${rest:${#BASH_REMATCH[0]}}
        elif [[ $rest =~ ^[=:] ]]; then
            words+=("${BASH_REMATCH[0]}")
            rest=${rest:1}
        else
            [[ $rest =~ ^[^[:space:]=:]+ ]]
            token=${BASH_REMATCH[0]}
            words+=("$token")
            rest=${rest:${#token}}
        fi
    done
    [[ $line =~ [[:space:]]$ ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _co2ctl co2ctl "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

s=$scratch
failures=0
while IFS='|' read -r line expected; do
    [[ -z $line || $line == \#* ]] && continue
    # The table's columns are padded: a line that ends in "_" completes an empty word there.
    line=${line%"${line##*[![:space:]]}"}
    line=${line%_}
    line=${line//\$s/$s}
    expected=${expected//\$s/$s}
    got=$(offers "$line")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line': offered '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
done <<'TABLE'
# line ("_": an empty word at the end)       | offers, sorted
co2ctl _                                    |address assess doctor monitor param ports read scan survey
co2ctl s                                    |scan survey
co2ctl --                                   |--baud --format --help --port --quiet --retries --stations --timeout --trace --version
co2ctl read --                              |--baud --count --format --help --interval --labels --port --quiet --reconnect --retries --stations --timeout --trace --version
co2ctl survey --s                           |--samples --site --stations
co2ctl survey --e                           |--expect
co2ctl survey --labels $s/serial/by-id/u    |$s/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0
co2ctl survey --site _                      |
co2ctl param _                              |apply get set
co2ctl param apply $s/serial/by-id/u        |$s/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0
co2ctl param set alarm 800 --d              |--dry-run
co2ctl param apply before.csv --f           |--force --format
co2ctl scan --b                             |--baud --bauds
co2ctl survey --p                           |--port --ports
co2ctl scan --a                             |--all-bauds
co2ctl scan --s                             |--save --stations
co2ctl survey --a                           |--all-bauds
co2ctl scan --save _                        |
co2ctl read --reconnect _                   |no yes
co2ctl read --reconnect=_                   |no yes
co2ctl --format _                           |csv json table
co2ctl --format=j                           |json
co2ctl -b _                                 |14400 19200 4800 9600
co2ctl scan --bauds 9600,1                  |9600,14400 9600,19200
co2ctl -p COM1                              |COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16
co2ctl scan --ports COM4,COM1               |COM4,COM1 COM4,COM10 COM4,COM11 COM4,COM12 COM4,COM13 COM4,COM14 COM4,COM15 COM4,COM16
co2ctl --port $s/serial/by-id/usb           |$s/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0
co2ctl -s 3 --timeout 500 -p COM5 -b 9600 r |read
co2ctl --format=csv -p COM5 su              |survey
co2ctl -s _                                 |
co2ctl read --count _                       |
co2ctl -p COM5 param g                      |get
co2ctl param get _                          |alarm coefficient offset
co2ctl param get offset _                   |alarm coefficient
co2ctl param get offset -s 3 alarm _        |coefficient
co2ctl param set _                          |alarm coefficient offset
co2ctl assess --                            |--days --format --help --labels --prometheus --quiet --reference --report --tolerance --version
co2ctl assess --days _                      |
co2ctl assess $s/serial/by-id/u             |$s/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0
co2ctl assess --prometheus h                |http:// https://
co2ctl param set offset _                   |
co2ctl param set offset -- -                |
co2ctl monitor --c_                          |--check --config
co2ctl monitor --_                           |--check --config --help --probe --quiet --version
co2ctl monitor --config m.ini --p_           |--probe
co2ctl monitor -_                            |--check --config --help --probe --quiet --version -h
co2ctl doctor -p _                          |COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 rfc2217:// rtu+tcp:// tcp://
co2ctl -p rt_                               |rtu+tcp://
co2ctl address r                            |
TABLE

if ((failures)); then
    echo "FAIL: $failures of the completions above"
    exit 1
fi
echo "PASS: co2ctl's completion"
