#!/usr/bin/env bash
# Captures the whole demo headless in the diagnostic build, where chk reports every GL error on
# standard error ("GL error 0x.... at file:line"), at 2 frames per second of music, and fails on any
# GL error anywhere or on a failed capture. So that a silent build cannot pass, the capture's trace
# lines must show, and the hooks' own test (debug_test, built there too) must see a provoked GL error
# reported with its place. Uses BUILD_DIR when it is a diagnostic build, else builds
# velkra-capture in a diagnostic build folder of its own (VELKRA_DIAGNOSTIC_BUILD, default
# SOURCE_DIR/build-diag). Skipped while the capture tool or the demo's data do not exist.
# Usage: bash diagnostic_capture_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

if [ ! -f "$source/tools/capture/CMakeLists.txt" ]; then
    echo "skipped: no capture tool (tools/capture) yet"
    exit 0
fi
if [ ! -f "$source/data/post.frag" ]; then
    echo "skipped: no demo data (data/post.frag) yet"
    exit 0
fi

if grep -q '^VELKRA_DIAGNOSTIC:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    diag=$build
else
    diag=${VELKRA_DIAGNOSTIC_BUILD:-$source/build-diag}
    { cmake -S "$source" -B "$diag" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKRA_DIAGNOSTIC=ON -DVELKRA_BENCH=OFF &&
        cmake --build "$diag" -j"$(nproc)" --target velkra-capture debug_test; } >/dev/null ||
        { echo "FAIL: the diagnostic build failed"; exit 1; }
fi

make_tmp diag
status=0
(cd "$source/data" && "$diag/velkra-capture" --fps 2 --out "$tmp/frames") >"$tmp/stdout" 2>"$tmp/stderr" || status=$?
frames=$(find "$tmp/frames" -name '*.png' 2>/dev/null | wc -l)
errors=$(grep -c 'GL error' "$tmp/stderr" || true)
echo "captured $frames frames, exit status $status, $errors GL error lines"
if [ "$errors" -gt 0 ]; then
    # Each distinct place once, with how often it reported.
    grep 'GL error' "$tmp/stderr" | sort | uniq -c | sort -rn | head -40
fi
if [ "$status" -ne 0 ]; then
    tail -20 "$tmp/stdout" "$tmp/stderr"
fi
check "the capture ends with status 0" [ "$status" -eq 0 ]
check "the capture wrote frames ($frames)" [ "$frames" -gt 0 ]
check "no GL error line ($errors)" [ "$errors" -eq 0 ]
check "the diagnostic build's trace lines show" grep -q '^GlProgram::link()$' "$tmp/stderr"
check "the hooks report a provoked GL error with its place" \
    "$diag/tests/debug_test" --gtest_filter='Hooks.*' --gtest_brief=1
finish
