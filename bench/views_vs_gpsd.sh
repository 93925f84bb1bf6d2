#!/usr/bin/env bash
# The whole program with every view, driven by the simulated receiver, against
# gpsd + xgps (Debian's gpsd and gpsd-clients) fed the same stream in the
# same run: CPU share of one core (from /proc) and peak resident memory.
#
#   bench/views_vs_gpsd.sh [BUILD_DIR] [SECONDS]
#
# The stream: the simulator's Broadcom receiver (GPS, GLONASS and QZSS, the
# most satellites it simulates) at 10 epochs a second. The pair runs at
# 115200 baud (on a pseudo terminal gpsd's rate search at 921600 settles on
# 460800 and reads the stream as another protocol), so gpsd is given the rate;
# Tarvos runs alone at 921600 as well. Both are measured twice: at the
# program's default size and maximised on a 1920x1080 screen (both windows
# sized to the whole screen, as a window manager does on maximise). Each
# measurement lasts SECONDS (default 60) after a warm-up. Runs under Xvfb
# when there is no display. gpsd, gpsd-clients and what xgps needs are
# installed here if missing; they are timing references only, not part of
# the build or the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-60}
warmup=8
[[ -x "$build/tarvos" && -x "$build/sim/tarvos-sim" ]] || { echo "build first: $build/tarvos is missing" >&2; exit 1; }

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$seconds"
fi

needed=()
command -v gpsd >/dev/null || needed+=(gpsd)
command -v xgps >/dev/null || needed+=(gpsd-clients)
dpkg-query -W -f='${Status}' python3-gi-cairo 2>/dev/null | grep -q "install ok installed" || needed+=(python3-gi-cairo)
dpkg-query -W -f='${Status}' gir1.2-gtk-3.0 2>/dev/null | grep -q "install ok installed" || needed+=(gir1.2-gtk-3.0)
command -v xwininfo >/dev/null || needed+=(x11-utils)
command -v xdotool >/dev/null || needed+=(xdotool)
if [[ ${#needed[@]} -gt 0 ]]; then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
    # Only what this script started, newest first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    sleep 1
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -9 "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The program runs from a copy so that its settings file lands in $work.
cp "$build/tarvos" "$work/tarvos"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Starts a simulated receiver; sets $sim_path to its pseudo terminal.
sim_count=0
start_sim() {
    local baud=$1 out="$work/sim.$((++sim_count))"
    "$build/sim/tarvos-sim" --family bcm --baud "$baud" --rate 10 --seed 7 >"$out" 2>"$out.err" &
    pids+=($!)
    for _ in $(seq 100); do
        sim_path=$(head -n 1 "$out" 2>/dev/null || true)
        [[ -n "$sim_path" ]] && return 0
        sleep 0.05
    done
    echo "the simulated receiver did not start: $(cat "$out.err")" >&2
    exit 1
}

ticks=$(getconf CLK_TCK)
# CPU ticks (user + system) used so far by the processes.
cpu_ticks() {
    local total=0 pid
    for pid in "$@"; do
        # Fields after the command name, which may hold blanks: 12 and 13 are
        # utime and stime (14 and 15 of the whole line).
        local rest
        rest=$(sed 's/^.*) //' "/proc/$pid/stat")
        total=$((total + $(awk '{print $12 + $13}' <<<"$rest")))
    done
    echo "$total"
}
# Peak resident memory of the processes together, in kB.
peak_rss() {
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")))
    done
    echo "$total"
}
alive() {
    local pid
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null || { echo "process $pid ended early" >&2; exit 1; }; done
}

# The X window of a process (the largest of its top-level windows).
window_of() {
    local pid=$1 id best="" area=0 w h
    for _ in $(seq 100); do
        for id in $(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null); do
            read -r w h < <(xwininfo -id "$id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
            if ((w * h > area)); then area=$((w * h)); best=$id; fi
        done
        [[ -n "$best" ]] && { echo "$best"; return 0; }
        sleep 0.1
    done
    echo "no window of process $pid" >&2
    exit 1
}
# Sizes a window to the whole screen at its corner, as maximising does.
maximise() {
    local id
    id=$(window_of "$1")
    xdotool windowmove "$id" 0 0 windowsize "$id" 1920 1080
}
# "WxH" of a process's window.
size_of() {
    xwininfo -id "$(window_of "$1")" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

# One measurement at a size ("default" or "max"): the pair and Tarvos at
# 115200 in one run, then Tarvos alone at 921600. Prints
# "peer ours fast peer_rss ours_rss fast_rss tarvos_size xgps_size" in ticks and kB.
measure() {
    local size=$1
    start_sim 115200
    local gpsd_tty=$sim_path
    start_sim 115200
    local tarvos_tty=$sim_path
    local port=$((20000 + RANDOM % 20000))
    gpsd -N -n -b -s 115200 -S "$port" "$gpsd_tty" >"$work/gpsd.$size.log" 2>&1 &
    local gpsd_pid=$!
    pids+=("$gpsd_pid")
    sleep 1
    xgps "localhost:$port" >"$work/xgps.$size.log" 2>&1 &
    local xgps_pid=$!
    pids+=("$xgps_pid")
    "$work/tarvos" "$tarvos_tty" 115200 >"$work/tarvos.$size.log" 2>&1 &
    local tarvos_pid=$!
    pids+=("$tarvos_pid")
    if [[ $size == max ]]; then
        maximise "$tarvos_pid"
        maximise "$xgps_pid"
    fi

    sleep "$warmup"
    alive "$gpsd_pid" "$xgps_pid" "$tarvos_pid"
    # The title names the identified receiver: its views are all drawing.
    caption=$(xwininfo -root -tree 2>/dev/null | grep -o '"KESTRIN Tarvos[^"]*"' | head -n 1 || true)
    local tarvos_size xgps_size
    tarvos_size=$(size_of "$tarvos_pid")
    xgps_size=$(size_of "$xgps_pid")
    local peer0 ours0 peer1 ours1
    peer0=$(cpu_ticks "$gpsd_pid" "$xgps_pid")
    ours0=$(cpu_ticks "$tarvos_pid")
    sleep "$seconds"
    alive "$gpsd_pid" "$xgps_pid" "$tarvos_pid"
    peer1=$(cpu_ticks "$gpsd_pid" "$xgps_pid")
    ours1=$(cpu_ticks "$tarvos_pid")
    local peer_rss ours_rss
    peer_rss=$(peak_rss "$gpsd_pid" "$xgps_pid")
    ours_rss=$(peak_rss "$tarvos_pid")
    kill "$tarvos_pid" "$xgps_pid" "$gpsd_pid" 2>/dev/null || true
    sleep 1

    start_sim 921600
    local fast_tty=$sim_path
    "$work/tarvos" "$fast_tty" 921600 >"$work/tarvos-fast.$size.log" 2>&1 &
    local fast_pid=$!
    pids+=("$fast_pid")
    [[ $size == max ]] && maximise "$fast_pid"
    sleep "$warmup"
    alive "$fast_pid"
    local fast0 fast1 fast_rss
    fast0=$(cpu_ticks "$fast_pid")
    sleep "$seconds"
    alive "$fast_pid"
    fast1=$(cpu_ticks "$fast_pid")
    fast_rss=$(peak_rss "$fast_pid")
    kill "$fast_pid" 2>/dev/null || true
    sleep 1
    echo "$((peer1 - peer0)) $((ours1 - ours0)) $((fast1 - fast0)) $peer_rss $ours_rss $fast_rss $tarvos_size $xgps_size"
}

caption=""
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
# Not in a subshell: the processes started join $pids for the cleanup.
measure default >"$work/default.result"
measure max >"$work/max.result"
default_result=$(cat "$work/default.result")
max_result=$(cat "$work/max.result")
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

awk -v t="$ticks" -v s="$seconds" -v caption="$caption" -v d="$default_result" -v m="$max_result" \
    -v l0="$load_before" -v l1="$load_after" 'BEGIN {
    printf "stream: simulated Broadcom receiver (GPS, GLONASS, QZSS), 10 epochs a second, %d s measured a run\n", s
    printf "window: %s\n", caption
    printf "load average before: %s, after: %s\n", l0, l1
    printf "%-34s %12s %12s\n", "", "default", "maximised"
    split(d, a, " "); split(m, b, " ")
    printf "%-34s %12s %12s\n", "tarvos window", a[7], b[7]
    printf "%-34s %12s %12s\n", "xgps window", a[8], b[8]
    for (k = 1; k <= 3; ++k) { da[k] = a[k] / t / s * 100; ma[k] = b[k] / t / s * 100 }
    printf "%-34s %12.2f %12.2f\n", "gpsd + xgps at 115200 (% a core)", da[1], ma[1]
    printf "%-34s %12.2f %12.2f\n", "tarvos at 115200 (% a core)", da[2], ma[2]
    printf "%-34s %12.2f %12.2f   target at most 0.50\n", "tarvos / (gpsd + xgps)", (da[1] > 0 ? da[2] / da[1] : 0), (ma[1] > 0 ? ma[2] / ma[1] : 0)
    printf "%-34s %12.2f %12.2f   target at most 3.00\n", "tarvos at 921600 (% a core)", da[3], ma[3]
    printf "%-34s %12.1f %12.1f\n", "gpsd + xgps peak RSS (MB)", a[4] / 1024, b[4] / 1024
    printf "%-34s %12.1f %12.1f\n", "tarvos at 115200 peak RSS (MB)", a[5] / 1024, b[5] / 1024
    printf "%-34s %12.1f %12.1f\n", "tarvos at 921600 peak RSS (MB)", a[6] / 1024, b[6] / 1024
}'
