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
# Tarvos runs alone at 921600 as well. Each measurement lasts SECONDS (default
# 60) after a warm-up. Runs under Xvfb when there is no display. gpsd,
# gpsd-clients and what xgps needs are installed here if missing; they are
# timing references only, not part of the build or the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-60}
warmup=8
[[ -x "$build/tarvos" && -x "$build/sim/tarvos-sim" ]] || { echo "build first: $build/tarvos is missing" >&2; exit 1; }

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$seconds"
fi

needed=()
command -v gpsd >/dev/null || needed+=(gpsd)
command -v xgps >/dev/null || needed+=(gpsd-clients)
dpkg-query -W -f='${Status}' python3-gi-cairo 2>/dev/null | grep -q "install ok installed" || needed+=(python3-gi-cairo)
dpkg-query -W -f='${Status}' gir1.2-gtk-3.0 2>/dev/null | grep -q "install ok installed" || needed+=(gir1.2-gtk-3.0)
command -v xwininfo >/dev/null || needed+=(x11-utils)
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

# --- the pair and Tarvos at 115200, in one run -------------------------------
start_sim 115200
gpsd_tty=$sim_path
start_sim 115200
tarvos_tty=$sim_path
port=$((20000 + RANDOM % 20000))
gpsd -N -n -b -s 115200 -S "$port" "$gpsd_tty" >"$work/gpsd.log" 2>&1 &
gpsd_pid=$!
pids+=("$gpsd_pid")
sleep 1
xgps "localhost:$port" >"$work/xgps.log" 2>&1 &
xgps_pid=$!
pids+=("$xgps_pid")
"$work/tarvos" "$tarvos_tty" 115200 >"$work/tarvos.log" 2>&1 &
tarvos_pid=$!
pids+=("$tarvos_pid")

sleep "$warmup"
alive "$gpsd_pid" "$xgps_pid" "$tarvos_pid"
# The title names the identified receiver: its views are all drawing.
caption=$(xwininfo -root -tree 2>/dev/null | grep -o '"KESTRIN Tarvos[^"]*"' | head -n 1 || true)
peer0=$(cpu_ticks "$gpsd_pid" "$xgps_pid")
ours0=$(cpu_ticks "$tarvos_pid")
sleep "$seconds"
alive "$gpsd_pid" "$xgps_pid" "$tarvos_pid"
peer1=$(cpu_ticks "$gpsd_pid" "$xgps_pid")
ours1=$(cpu_ticks "$tarvos_pid")
peer_rss=$(peak_rss "$gpsd_pid" "$xgps_pid")
ours_rss=$(peak_rss "$tarvos_pid")
kill "$tarvos_pid" "$xgps_pid" "$gpsd_pid" 2>/dev/null || true
sleep 1

# --- Tarvos alone at 921600 -------------------------------------------------
start_sim 921600
fast_tty=$sim_path
"$work/tarvos" "$fast_tty" 921600 >"$work/tarvos-fast.log" 2>&1 &
fast_pid=$!
pids+=("$fast_pid")
sleep "$warmup"
alive "$fast_pid"
fast0=$(cpu_ticks "$fast_pid")
sleep "$seconds"
alive "$fast_pid"
fast1=$(cpu_ticks "$fast_pid")
fast_rss=$(peak_rss "$fast_pid")

awk -v t="$ticks" -v s="$seconds" -v p0="$peer0" -v p1="$peer1" -v o0="$ours0" -v o1="$ours1" \
    -v f0="$fast0" -v f1="$fast1" -v pr="$peer_rss" -v or="$ours_rss" -v fr="$fast_rss" -v caption="$caption" 'BEGIN {
    peer = (p1 - p0) / t / s * 100; ours = (o1 - o0) / t / s * 100; fast = (f1 - f0) / t / s * 100
    printf "stream: simulated Broadcom receiver (GPS, GLONASS, QZSS), 10 epochs a second, %d s measured\n", s
    printf "window: %s\n", caption
    printf "%-26s %18s %16s\n", "", "CPU (% of a core)", "peak RSS (MB)"
    printf "%-26s %18.2f %16.1f\n", "gpsd + xgps at 115200", peer, pr / 1024
    printf "%-26s %18.2f %16.1f\n", "tarvos at 115200", ours, or / 1024
    printf "%-26s %18.2f %16.1f\n", "tarvos at 921600", fast, fr / 1024
    if (peer > 0) printf "tarvos / (gpsd + xgps) CPU at 115200: %.2f (target at most 0.50)\n", ours / peer
}'
