#!/usr/bin/env bash
# The leak check of sanitizer builds gives a verdict on programs whose threads hold thread-local
# blocks of a loaded library, wherever those blocks land on the heap (see
# cmake/sanitizer_options.c), and that verdict still finds a leak. Registered in sanitizer builds
# only: elsewhere there is no leak check to judge.
# Usage: bash tests/leak_check_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/support/script_helpers.sh"
build=$1

probe=$build/tests/leak_check_probe
module=$build/tests/libvelkra_tls_module.so
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
make_tmp leak-check

"$probe" "$module" >"$tmp/clean" 2>&1
status=$?
check "threads holding thread-local blocks: the leak check runs to a clean verdict (status $status)" \
    [ "$status" -eq 0 ] || cat "$tmp/clean"
check "the probe placed blocks where the check once crashed" grep -q '^[1-9][0-9]* of ' "$tmp/clean"
check "no crash of the leak check" bash -c '! grep -q "LeakSanitizer has encountered a fatal error" "$1"' _ \
    "$tmp/clean"

"$probe" "$module" leak >"$tmp/leak" 2>&1
status=$?
check "a dropped allocation is still reported (status $status)" [ "$status" -ne 0 ] || cat "$tmp/leak"
check "the report names the 77 bytes" grep -q 'Direct leak of 77 byte' "$tmp/leak" || cat "$tmp/leak"
finish
