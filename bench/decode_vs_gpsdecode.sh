#!/usr/bin/env bash
# Times `tarvos-decode --summary` against gpsdecode (Debian's gpsd-clients)
# on the same NMEA capture, in one run, and prints the ratio.
#
#   bench/decode_vs_gpsdecode.sh [BUILD_DIR] [MEGABYTES]
#
# The capture is every receiver capture of the shared test data (the older
# receivers' and, in modern/, the NMEA 4.1x ones), repeated to MEGABYTES
# (default 50). gpsd-clients is installed here if missing; it is not
# part of the build or the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
megabytes=${2:-50}
testdata=../shared/testdata
decode="$build/tools/tarvos-decode"
[[ -x "$decode" ]] || { echo "build first: $decode is missing" >&2; exit 1; }

if ! command -v gpsdecode >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends gpsd-clients >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture="$work/capture.nmea"
# -a: ublox-8.log has UBX binary frames between its sentences.
grep -ahv '^#' "$testdata"/*.log "$testdata"/modern/*.log > "$work/one.nmea"
target=$((megabytes * 1024 * 1024))
: > "$capture"
while [[ $(stat -c %s "$capture") -lt $target ]]; do
    cat "$work/one.nmea" "$work/one.nmea" "$work/one.nmea" "$work/one.nmea" >> "$capture"
done
size=$(stat -c %s "$capture")

# Best of five runs of each, read from the same file (in the page cache).
best() {
    local best_ns=""
    for _ in 1 2 3 4 5; do
        local t0 t1
        t0=$(date +%s%N)
        "$@" < "$capture" > /dev/null
        t1=$(date +%s%N)
        local ns=$((t1 - t0))
        if [[ -z "$best_ns" || $ns -lt $best_ns ]]; then best_ns=$ns; fi
    done
    echo "$best_ns"
}
"$decode" --summary < "$capture" | tail -n 1
ours=$(best "$decode" --summary)
theirs=$(best gpsdecode)
awk -v s="$size" -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "capture: %.1f MB\n", s / 1048576
    printf "tarvos-decode --summary: %8.1f ms  %8.1f MB/s\n", a / 1e6, s / 1048576 / (a / 1e9)
    printf "gpsdecode:               %8.1f ms  %8.1f MB/s\n", b / 1e6, s / 1048576 / (b / 1e9)
    printf "ratio (gpsdecode time / tarvos-decode time): %.1f\n", b / a
}'
