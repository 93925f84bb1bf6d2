#!/usr/bin/env bash
# Installs what Tarvos needs from Debian's packages (only what is missing),
# configures and builds it. Then, with --run, starts the program on its
# built-in simulated receiver; with --test, runs every test.
#
#   ./setup.sh              install and build
#   ./setup.sh --run        ... and start Tarvos (extra arguments go to tarvos)
#   ./setup.sh --test       ... and run the test suite
#   ./setup.sh --sanitize   build with clang, AddressSanitizer and
#                           UndefinedBehaviorSanitizer in build-sanitize/ and
#                           run the whole suite there (extra arguments go to ctest)
#   ./setup.sh --fuzz [SECONDS] [TARGET...]
#                           build the fuzz targets with clang in build-fuzz/ and
#                           run each for SECONDS (30) from its seeds
#   ./setup.sh --package    build the Debian package tarvos_VERSION_ARCH.deb
#                           here from build/, and check it with lintian, the
#                           desktop entry and metadata checkers
set -euo pipefail
cd "$(dirname "$0")"

mode=build
if [[ $# -gt 0 ]]; then
    case "$1" in
        --run) mode=run; shift ;;
        --test) mode=test; shift ;;
        --sanitize) mode=sanitize; shift ;;
        --fuzz) mode=fuzz; shift ;;
        --package) mode=package; shift ;;
        --build) shift ;;
        -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
        *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    esac
fi

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
          qt6-serialport-dev qt6-charts-dev libgl-dev libgl1-mesa-dri xvfb xauth fonts-liberation fonts-wqy-microhei
          libudev-dev libgtest-dev libgmock-dev libbenchmark-dev x11-utils dbus-daemon python3
          locales libxml2-utils   # locales: the comma-decimal locale the number-format tests build; libxml2-utils: xmllint checks exported tracks
          libqt6sql6-sqlite libqt6sql6-psql   # tarvos-qc --db: the SQLite and PostgreSQL drivers
          postgresql chromium)  # the records' tests start a PostgreSQL server; the report's opens Chromium
# The sanitizer runtimes, libFuzzer and the symbolizer for readable reports.
[[ $mode == sanitize || $mode == fuzz ]] && packages+=(clang libclang-rt-14-dev llvm)
# The package's dependencies from the programs' libraries, and its checkers.
[[ $mode == package ]] && packages+=(dpkg-dev file lintian desktop-file-utils appstream man-db)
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

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

case "$mode" in
    sanitize)
        build=${TARVOS_SANITIZE_BUILD_DIR:-build-sanitize}
        if [[ ! -f "$build/build.ninja" ]]; then
            CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DTARVOS_SANITIZE=ON -DTARVOS_BUILD_BENCH=OFF -DTARVOS_WERROR=$werror "${launcher[@]}" >/dev/null
        fi
        ;;
    fuzz)
        build=${TARVOS_FUZZ_BUILD_DIR:-build-fuzz}
        if [[ ! -f "$build/build.ninja" ]]; then
            CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DTARVOS_FUZZ=ON -DTARVOS_BUILD_GUI=OFF -DBUILD_TESTING=OFF -DTARVOS_BUILD_BENCH=OFF \
                -DTARVOS_WERROR=$werror "${launcher[@]}" >/dev/null
        fi
        ;;
    *)
        build=${TARVOS_BUILD_DIR:-build}
        if [[ ! -f "$build/build.ninja" ]]; then
            cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_WERROR=$werror \
                "${launcher[@]}" >/dev/null
        fi
        ;;
esac
cmake --build "$build" --parallel "$(nproc)"

case "$mode" in
    run)
        exec "$build/tarvos" --demo "$@"
        ;;
    test|sanitize)
        export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
        chmod 700 "$XDG_RUNTIME_DIR"
        if [[ $mode == sanitize ]]; then
            # Any finding, leaks included, fails the test that met it. The
            # suppressions file names only system libraries.
            export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
            export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
            export LSAN_OPTIONS=suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0
        fi
        # Widget tests run offscreen; the OpenGL views need an X server.
        xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
        ;;
    fuzz)
        TARVOS_FUZZ_BUILD_DIR=$build fuzz/run.sh "$@"
        ;;
    package)
        rm -rf "$build/package"
        (cd "$build" && cpack -G DEB >/dev/null)
        debs=("$build"/package/tarvos_*.deb)
        [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "setup.sh: cpack made no package" >&2; exit 1; }
        rm -f tarvos_*.deb
        cp "${debs[0]}" .
        deb=$(basename "${debs[0]}")
        # Errors fail; warnings are printed.
        lintian --fail-on error "$deb"
        ctest --test-dir "$build" --output-on-failure -R '^packaging_'
        echo "Package: $PWD/$deb"
        ;;
esac
