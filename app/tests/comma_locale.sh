#!/usr/bin/env bash
# Under a language whose numbers have a decimal comma the program still reads
# and writes sentences with decimal points: "tarvos --demo" under de_DE, its
# built-in receiver's sentences read off the demo's terminal.
set -uo pipefail
program=$1
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A comma-decimal locale of our own, whatever the machine has installed. The
# folder's name is the name LC_ALL asks for: with LOCPATH the C library looks
# the name up as it stands.
if ! localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" >/dev/null 2>&1; then
    echo "SKIP: no comma-decimal locale can be made here (localedef or the de_DE source is missing)"
    exit 77
fi
# Only the programs started here take the locale (the shell keeps its own).
in_locale=(env LOCPATH="$work" LC_ALL=de_DE.UTF-8)
if [ "$("${in_locale[@]}" printf '%.1f' 1.5)" != "1,5" ]; then
    echo "SKIP: the generated locale does not use a decimal comma"
    exit 77
fi

"${in_locale[@]}" QT_QPA_PLATFORM=offscreen "$program" --demo </dev/null >"$work/out.txt" 2>&1 &
pid=$!
pts=
for _ in $(seq 1 100); do
    pts=$(sed -n 's/^Demo receiver: .* on \(\/dev\/pts\/[0-9]*\)$/\1/p' "$work/out.txt")
    [ -n "$pts" ] && break
    sleep 0.1
done
if [ -z "$pts" ]; then
    echo "the demo did not start:"
    cat "$work/out.txt"
    exit 1
fi
# Wait until the program has opened and set up the line, then listen along.
# The program reads without waiting (no minimum count), which makes a plain
# read here return at once as if the line had ended: ask for at least a byte.
sleep 1
stty -F "$pts" min 1 time 0 2>/dev/null
timeout 4 cat "$pts" >"$work/line.txt" 2>/dev/null
kill -TERM "$pid"
wait "$pid"
pid=

gga=$(grep -a -o '\$G[PN]GGA,[^*]*\*[0-9A-F][0-9A-F]' "$work/line.txt" | head -1)
if [ -z "$gga" ]; then
    echo "no GGA sentence heard:"
    head -c 600 "$work/line.txt"
    exit 1
fi
# hhmmss.sss,ddmm.mmmm,N,dddmm.mmmm,E: decimal points, and the right field count.
if ! grep -Eq '^\$G[PN]GGA,[0-9]{6}\.[0-9]+,[0-9]{4}\.[0-9]+,[NS],[0-9]{5}\.[0-9]+,[EW],[0-9],[0-9]+,[0-9]+\.[0-9]+,' <<<"$gga"; then
    echo "a GGA sentence written with the locale's decimal comma: $gga"
    exit 1
fi
echo "ok: $gga"
