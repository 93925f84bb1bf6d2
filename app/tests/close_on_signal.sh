#!/usr/bin/env bash
# "tarvos --demo", then SIGTERM or SIGINT once it has opened the demo line:
# the program must take its window's close path (disconnect, write the
# settings beside the program) and exit with 0. The demo's temporary terminal
# never becomes the stored port: the user's port and rate stay as they were.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for sig in TERM INT; do
    dir="$work/$sig"
    mkdir -p "$dir"
    cp "$program" "$dir/tarvos"
    printf '[GPSCOM]\nCOMPort=ttyUSB7\nBaudRate=4800\n' >"$dir/tarvos.ini"
    QT_QPA_PLATFORM=offscreen "$dir/tarvos" --demo </dev/null >"$dir/out.txt" 2>&1 &
    pid=$!
    # The simulator holds the terminal's slave end open; the program's own
    # open of it makes a second descriptor on the same /dev/pts entry.
    opened=no
    for _ in $(seq 1 100); do
        if [ "$(ls -l /proc/$pid/fd 2>/dev/null | grep -c ' -> /dev/pts/')" -ge 2 ]; then
            opened=yes
            break
        fi
        sleep 0.1
    done
    if [ "$opened" != yes ]; then
        echo "SIG$sig: the program never opened the demo line"
        cat "$dir/out.txt"
        kill -KILL $pid 2>/dev/null
        exit 1
    fi
    kill -s "$sig" $pid
    wait $pid
    rc=$?
    if [ $rc -ne 0 ]; then
        echo "SIG$sig: exit code $rc"
        cat "$dir/out.txt"
        exit 1
    fi
    if ! grep -q '^\[Unit\]' "$dir/tarvos.ini" 2>/dev/null; then
        echo "SIG$sig: no settings written"
        cat "$dir/tarvos.ini" 2>/dev/null
        exit 1
    fi
    if ! grep -qx 'COMPort=ttyUSB7' "$dir/tarvos.ini" || ! grep -qx 'BaudRate=4800' "$dir/tarvos.ini"; then
        echo "SIG$sig: the demo's port replaced the user's"
        cat "$dir/tarvos.ini"
        exit 1
    fi
    echo "SIG$sig: closed in order"
done
