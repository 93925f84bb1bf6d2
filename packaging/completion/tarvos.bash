# Bash completion for the Tarvos programs: tarvos, tarvos-qc, tarvos-decode,
# tarvos-stats, tarvos-export and tarvos-sim. Installed once per program name, so that bash loads it for
# whichever of them is typed first; it needs nothing but bash itself.

_tarvos_families="mtk mtk7 mtk3337 mtk-generic sirf sirf4 cms ublox unav ah st bcm tmc generic"
_tarvos_rates="2400 4800 9600 19200 38400 57600 115200 230400 460800 921600"

# Serial devices by the names the programs show (ttyUSB0, ttyACM0, ...).
_tarvos_ports()
{
    local device
    for device in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/ttyAMA* /dev/rfcomm*; do
        [[ -e $device ]] && printf '%s\n' "${device#/dev/}"
    done
}

# COMPREPLY from a word list, one candidate a line.
_tarvos_reply()
{
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$1" -- "$2"))
}

_tarvos_files()
{
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$1"))
}

_tarvos()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --demo) _tarvos_reply "${_tarvos_families// /$'\n'}"$'\n'"--nmea" "$cur"; return ;;
        --nmea) _tarvos_reply $'3\n4.11' "$cur"; return ;;
        --serve | --compare) return ;;
        --replay) _tarvos_files "$cur"; return ;;
        --speed) _tarvos_reply $'1\n2\n5\n10\n100\nmax' "$cur"; return ;;
    esac
    if [[ $cur == -* ]]; then
        _tarvos_reply $'--demo\n--nmea\n--serve\n--replay\n--speed\n--statistics\n--compare\n--help\n--version' "$cur"
        return
    fi
    # PORT BAUD: the rate follows the port.
    local i words=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* ]] && return
        words=$((words + 1))
    done
    case $words in
        0) _tarvos_reply "$(_tarvos_ports)" "$cur" ;;
        1) _tarvos_reply "${_tarvos_rates// /$'\n'}" "$cur" ;;
    esac
}

_tarvos_qc()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --baud) _tarvos_reply "auto"$'\n'"${_tarvos_rates// /$'\n'}" "$cur"; return ;;
        --restart) _tarvos_reply $'hot\ncold\nfactory' "$cur"; return ;;
        --expect-version | --repeat | --max-ttff | --timeout | --epo-server | --unit-id | --station | --operator | \
            --since | --golden | --max-cn0-delta | --min-elevation | --min-cn0 | --duration) return ;;
        --out) _tarvos_files "$cur"; return ;;
        --csv) _tarvos_folders "$cur"; return ;;
    esac
    # The report: its own options, no ports.
    if [[ ${COMP_WORDS[1]} == report && $COMP_CWORD -gt 1 ]]; then
        _tarvos_reply $'--db\n--since\n--station\n--out\n--csv' "$cur"
        return
    fi
    if [[ $cur == -* ]]; then
        _tarvos_reply $'--baud\n--expect-version\n--restart\n--repeat\n--max-ttff\n--epo\n--epo-update\n--epo-server\n--sirf-to-nmea\n--golden\n--max-cn0-delta\n--min-elevation\n--min-cn0\n--duration\n--timeout\n--db\n--push-spool\n--unit-id\n--station\n--operator\n--since\n--out\n--csv\n--help\n--version' "$cur"
        return
    fi
    # The database URL after --db is free text; a port may follow it as well.
    if [[ $COMP_CWORD -eq 1 ]]; then
        _tarvos_reply "report"$'\n'"$(_tarvos_ports)" "$cur"
        return
    fi
    _tarvos_reply "$(_tarvos_ports)" "$cur"
}

_tarvos_decode()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        _tarvos_reply $'--summary\n--help\n--' "$cur"
        return
    fi
    _tarvos_files "$cur"
}

_tarvos_folders()
{
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$1"))
}

_tarvos_stats()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --csv) _tarvos_folders "$cur"; return ;;
        --reference | --span | --min-elevation) return ;;
    esac
    if [[ $cur == -* ]]; then
        _tarvos_reply $'--json\n--reference\n--csv\n--compare\n--span\n--min-elevation\n--help\n--' "$cur"
        return
    fi
    _tarvos_files "$cur"
}

_tarvos_export()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --gpx | --kml) _tarvos_files "$cur"; return ;;
        --name) return ;;
    esac
    if [[ $cur == -* ]]; then
        _tarvos_reply $'--gpx\n--kml\n--name\n--help\n--' "$cur"
        return
    fi
    _tarvos_files "$cur"
}

_tarvos_sim()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --family) _tarvos_reply "${_tarvos_families// /$'\n'}" "$cur"; return ;;
        --baud | --reset-baud) _tarvos_reply "${_tarvos_rates// /$'\n'}" "$cur"; return ;;
        --rate) _tarvos_reply $'1\n5\n10' "$cur"; return ;;
        --nmea) _tarvos_reply $'3\n4.11' "$cur"; return ;;
        --easy) _tarvos_reply $'on\noff' "$cur"; return ;;
        --replay | --link) _tarvos_files "$cur"; return ;;
        --speed-kmh | --lat | --lon | --start-time | --ttff-hot | --ttff-cold | --epo-sets | --epo-age | \
            --epo-reject | --epo-drop-ack | --epo-silent-after | --silence-after | --hangup-after | --noise | --seed | \
            --reset-trail | --position-noise | --cn0-offset)
            return ;;
    esac
    _tarvos_reply $'--family\n--baud\n--reset-baud\n--reset-trail\n--no-version-reply\n--start-binary\n--tmc-ar\n--rate\n--gll\n--nmea\n--speed-kmh\n--lat\n--lon\n--start-time\n--ttff-hot\n--ttff-cold\n--start-cold\n--epo-sets\n--epo-age\n--easy\n--epo-reject\n--epo-drop-ack\n--epo-silent-after\n--replay\n--fast\n--loop\n--silence-after\n--hangup-after\n--noise\n--position-noise\n--seed\n--cn0-offset\n--link\n--help' "$cur"
}

complete -F _tarvos tarvos
complete -F _tarvos_qc tarvos-qc
complete -F _tarvos_decode tarvos-decode
complete -F _tarvos_sim tarvos-sim
complete -F _tarvos_stats tarvos-stats
complete -F _tarvos_export tarvos-export
