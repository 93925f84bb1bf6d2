#!/usr/bin/env bash
# The bash completion offers what the programs take: every option each
# program's --help names and nothing it does not, and the values the help
# texts list for the options and arguments that take a fixed set. Each
# program's manual page describes every option its --help names.
#
#   completion_test.sh COMPLETION MAN_FOLDER TARVOS TARVOS_QC TARVOS_DECODE TARVOS_SIM TARVOS_STATS TARVOS_EXPORT
set -uo pipefail
completion=$1
man_folder=$2
declare -A exe=([tarvos]=$3 [tarvos-qc]=$4 [tarvos-decode]=$5 [tarvos-sim]=$6 [tarvos-stats]=$7 [tarvos-export]=$8)
export QT_QPA_PLATFORM=offscreen

# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }

failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# complete WORD... : what Tab offers after the words (the last is the one
# being typed), one candidate a line, sorted.
complete_words()
{
    local program=$1 function
    function=$(complete -p "$program" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    [[ -n $function ]] || { echo "<no completion for $program>"; return; }
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

same()
{
    local what=$1 expected=$2 got=$3
    if [[ "$expected" == "$got" ]]; then
        passes=$((passes + 1))
    else
        fail "$what"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /'
    fi
}

# Every long option of every program, as its help names it.
for program in tarvos tarvos-qc tarvos-decode tarvos-sim tarvos-stats tarvos-export; do
    help=$("${exe[$program]}" --help 2>&1)
    [[ -n $help ]] || { fail "$program --help printed nothing"; continue; }
    # --help is offered for every program, whether or not its text names it.
    expected=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | grep -vx -- --help | sort -u)
    got=$(complete_words "$program" -- | grep -E -- "^--[a-z]" | grep -vx -- --help)
    same "$program: the options offered after -- are those of --help" "$expected" "$got"
    page=$(sed 's/\\-/-/g' "$man_folder/$program.1" 2>/dev/null)
    [[ -n $page ]] || { fail "no manual page $man_folder/$program.1"; continue; }
    missing=$(while read -r option; do grep -qe "$option\b" <<<"$page" || echo "$option"; done <<<"$expected")
    same "$program: its manual page describes every option of --help" "" "$missing"
done

# Values, each list taken from the help text that documents it.
words() { tr -s ' ,|' '\n' | grep -v '^$' | sort -u; }

sim_help=$("${exe[tarvos-sim]}" --help 2>&1)
families=$(sed -n '/--family F/,/--baud/p' <<<"$sim_help" | grep -v -- '--baud' | sed 's/--family F//; s/(default)//g' | words)
tarvos_help=$("${exe[tarvos]}" --help 2>&1)
rates=$(grep -A1 'BAUD is one of' <<<"$tarvos_help" | tail -n1 | words)
qc_help=$("${exe[tarvos-qc]}" --help 2>&1)
restarts=$(grep -oE -- '--restart [a-z|]+' <<<"$qc_help" | sed 's/--restart //' | words)

[[ $(wc -l <<<"$families") -ge 10 ]] || fail "the simulator's help lists no families"
[[ $(wc -l <<<"$rates") -ge 8 ]] || fail "tarvos --help lists no rates"

same "tarvos --demo: the simulator's families and --nmea" "$(printf '%s\n--nmea\n' "$families" | sort -u)" \
    "$(complete_words tarvos --demo '')"
same "tarvos PORT: the rates of tarvos --help" "$rates" "$(complete_words tarvos ttyUSB0 '')"
same "tarvos: the rates begin with what was typed" "$(grep '^11' <<<"$rates")" "$(complete_words tarvos ttyUSB0 11)"
same "tarvos --nmea" "$(printf '3\n4.11\n')" "$(complete_words tarvos --demo mtk --nmea '')"
same "tarvos-sim --family: its own help's families" "$families" "$(complete_words tarvos-sim --family '')"
same "tarvos-sim --baud: the window's rates" "$rates" "$(complete_words tarvos-sim --baud '')"
same "tarvos-qc --restart: its help's kinds" "$restarts" "$(complete_words tarvos-qc --restart '')"
same "tarvos-qc --baud: auto and the rates" "$(printf 'auto\n%s\n' "$rates" | sort -u)" \
    "$(complete_words tarvos-qc --baud '')"
same "tarvos-qc: nothing offered for a free text" "" "$(complete_words tarvos-qc --expect-version '')"
report_options=$(sed -n '/tarvos-qc report/,/^$/p' <<<"$qc_help" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n $report_options ]] || fail "tarvos-qc --help shows no report"
same "tarvos-qc report: the report's options of its help, no others" "$report_options" \
    "$(complete_words tarvos-qc report --)"
same "tarvos-stats --reference: nothing offered for coordinates" "" "$(complete_words tarvos-stats --reference '')"
same "tarvos-export --name: nothing offered for a free text" "" "$(complete_words tarvos-export --name '')"

# Files for the decoder and the simulator's replay.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/capture one.nmea" "$dir/other.txt"
same "tarvos-decode FILE: files, names with blanks whole" "$dir/capture one.nmea" \
    "$(complete_words tarvos-decode "$dir/cap")"
same "tarvos-sim --replay FILE" "$dir/other.txt" "$(complete_words tarvos-sim --replay "$dir/o")"
# Logs after the options and after a value; --csv wants a folder, not a file.
mkdir "$dir/csv out"
same "tarvos-stats LOG: files" "$dir/capture one.nmea" "$(complete_words tarvos-stats --json "$dir/cap")"
same "tarvos-stats --csv DIR: folders only" "$dir/csv out" "$(complete_words tarvos-stats --csv "$dir/")"
same "tarvos-qc report --csv DIR: folders only" "$dir/csv out" "$(complete_words tarvos-qc report --csv "$dir/")"
same "tarvos-export --gpx FILE" "$dir/other.txt" "$(complete_words tarvos-export --gpx "$dir/o")"
same "tarvos-export LOG after --name's value" "$dir/capture one.nmea" \
    "$(complete_words tarvos-export --name drive "$dir/cap")"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
