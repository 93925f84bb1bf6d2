#!/usr/bin/env bash
# Installs what Tarvos needs from Debian's packages (only what is missing),
# configures and builds it. Then, with --run, starts the program on its
# built-in simulated receiver; with --test, runs every test.
#
#   ./setup.sh           install and build
#   ./setup.sh --run     ... and start Tarvos (extra arguments go to tarvos)
#   ./setup.sh --test    ... and run the test suite
set -euo pipefail
cd "$(dirname "$0")"

mode=build
if [[ $# -gt 0 ]]; then
    case "$1" in
        --run) mode=run; shift ;;
        --test) mode=test; shift ;;
        --build) shift ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    esac
fi

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
          qt6-serialport-dev qt6-charts-dev libgl-dev libgl1-mesa-dri xvfb xauth fonts-liberation fonts-wqy-microhei
          libudev-dev libgtest-dev libgmock-dev libbenchmark-dev x11-utils dbus-daemon)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=${TARVOS_BUILD_DIR:-build}
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_WERROR=$werror >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"

case "$mode" in
    run)
        exec "$build/tarvos" --demo "$@"
        ;;
    test)
        export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
        chmod 700 "$XDG_RUNTIME_DIR"
        # Widget tests run offscreen; the OpenGL views need an X server.
        xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
        ;;
esac
