#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, one after the other, each for
# SECONDS (30 by default) from its seeds and the corpus it has gathered so
# far (kept in <build>/fuzz/corpus/<target>). A finding is saved as
# <build>/fuzz/findings/<target>-crash-… and makes the script fail.
#
#   fuzz/run.sh [SECONDS] [TARGET...]        all targets, or the ones named
#
# The build folder is build-fuzz (TARVOS_FUZZ_BUILD_DIR sets another); make it
# with ./setup.sh --fuzz, which also runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TARVOS_FUZZ_BUILD_DIR:-build-fuzz}
seconds=30
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
wanted=("$@")

shopt -s nullglob
targets=("$build"/fuzz/targets/*.sh)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz/run.sh: no fuzz targets in $build (configure it with -DTARVOS_FUZZ=ON)" >&2
    exit 2
fi

mkdir -p "$build/fuzz/findings" "$build/fuzz/logs"
failed=()
ran=0
for description in "${targets[@]}"; do
    name='' exe='' seeds=() options=()
    # shellcheck disable=SC1090
    source "$description"
    if [[ ${#wanted[@]} -gt 0 && ! " ${wanted[*]} " =~ " $name " ]]; then
        continue
    fi
    ran=$((ran + 1))
    corpus="$build/fuzz/corpus/$name"
    log="$build/fuzz/logs/$name.log"
    mkdir -p "$corpus"
    existing=()
    for seed in "${seeds[@]}"; do
        [[ -d $seed ]] && existing+=("$seed")
    done
    echo "== $name: ${seconds} s"
    if "$exe" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/findings/$name-" "${options[@]}" "$corpus" "${existing[@]}" >"$log" 2>&1; then
        # The last status line: runs, coverage, features, corpus.
        grep -E '^#[0-9]+' "$log" | tail -n 1 || true
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    else
        echo "-- $name found a fault; the end of its log ($log):"
        tail -n 40 "$log"
        failed+=("$name")
    fi
done
if [[ $ran -eq 0 ]]; then
    echo "fuzz/run.sh: no target named ${wanted[*]}" >&2
    exit 2
fi
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "Fuzz findings in: ${failed[*]} (inputs in $build/fuzz/findings)" >&2
    exit 1
fi
echo "Fuzzing: $ran target(s), no finding."
