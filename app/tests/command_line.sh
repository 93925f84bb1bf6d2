#!/usr/bin/env bash
# The program's command line as a user types it. Wrong ones, --help and an
# unknown demo family are answered before any window exists: these run with
# no display at all. "--demo FAMILY" starts that family's receiver.
set -uo pipefail
program=$1
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failed=0

# args | expected exit code | text expected in the output
check() {
    local expected=$1 text=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" </dev/null >"$work/out.txt" 2>&1
    local rc=$?
    if [ $rc -ne "$expected" ] || ! grep -qF -- "$text" "$work/out.txt"; then
        echo "FAIL: tarvos $* gave exit $rc (expected $expected, with '$text'):"
        cat "$work/out.txt"
        failed=1
    else
        echo "ok: tarvos $* -> $rc"
    fi
}

check 2 "unknown option '--bogus'" --bogus
check 2 "Usage:" ttyUSB0
check 2 "Usage:" ttyUSB0 9600 extra
check 2 "Usage:" --demo sirf ttyUSB0 9600
check 0 "Usage:" --help
check 0 "KESTRIN Tarvos" --version
check 1 "unknown receiver family 'nosuch'" --demo nosuch
# The answer names the families that exist.
check 1 "mtk, mtk7, mtk3337, mtk-generic, sirf, sirf4, cms, ublox, unav, ah, st, bcm, tmc, generic" --demo nosuch
check 2 "unknown option" -platform offscreen --bogus
# A log to replay that cannot be read is refused before any window opens.
check 2 "cannot read the log '$work/missing.log'" --replay "$work/missing.log"
check 2 "cannot read the log '$work'" --replay "$work"
: >"$work/empty.log"
check 2 "the log '$work/empty.log' is empty" --replay "$work/empty.log"
check 2 "option --speed takes" --replay "$work/empty.log" --speed 0
check 0 "--replay FILE" --help

# --demo FAMILY runs that family's receiver (the default one when none is named).
for family in sirf ublox ""; do
    expected=${family:-mtk}
    QT_QPA_PLATFORM=offscreen "$program" --demo $family </dev/null >"$work/demo.txt" 2>&1 &
    pid=$!
    seen=no
    for _ in $(seq 1 100); do
        if grep -q "^Demo receiver: $expected on /dev/pts/" "$work/demo.txt"; then
            seen=yes
            break
        fi
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    pid=
    if [ $seen != yes ]; then
        echo "FAIL: tarvos --demo $family did not start the $expected receiver:"
        cat "$work/demo.txt"
        failed=1
    else
        echo "ok: tarvos --demo $family -> $expected"
    fi
done
exit $failed
