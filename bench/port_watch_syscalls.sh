#!/usr/bin/env bash
# System calls of one idle second of the port watch, before and now, counted
# with strace over many seconds' work in the same run:
#   before: every port listed through the serial-port library;
#   now:    the device folder's listing (where inotify is not to be had), or
#           nothing at all (inotify or udev), plus one stat per device path
#           the program was told about.
#
#   bench/port_watch_syscalls.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
exe="$build/bench/port_watch_bench"
n=200
command -v strace >/dev/null || { echo "port_watch_syscalls.sh: strace is needed" >&2; exit 2; }

calls() {   # system calls made by N seconds' work, less the program's own start and end
    local work=$1 count=$2 out
    out=$(mktemp)
    strace -f -c -o "$out" "$exe" --seconds "$work" "$count" >/dev/null
    awk '$NF == "total" { print $4 }' "$out"
    rm -f "$out"
}
per_second() {   # the difference between N and 1 seconds' work, per second
    local work=$1 many one
    many=$(calls "$work" "$n")
    one=$(calls "$work" 1)
    awk -v m="$many" -v o="$one" -v n="$n" 'BEGIN { printf "%.1f", (m - o) / (n - 1) }'
}
before=$(per_second full-listing)
folder=$(per_second folder-listing)
added=$(per_second added-path)
printf 'system calls per idle second (%s tty devices in /sys/class/tty)\n' "$(ls /sys/class/tty | wc -l)"
printf '  before, every port listed:                  %8s\n' "$before"
printf '  now, listing of the device folder + 1 path: %8s\n' "$(awk -v a="$folder" -v b="$added" 'BEGIN { printf "%.1f", a + b }')"
printf '  now, inotify or udev + 1 path:              %8s\n' "$added"
printf '  ratio before / folder listing:              %8s\n' "$(awk -v a="$before" -v b="$folder" -v c="$added" 'BEGIN { printf "%.0f", a / (b + c) }')"
