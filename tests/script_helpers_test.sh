#!/usr/bin/env bash
# The shared shell test helpers, run in small scripts of their own: a failed check counts and fails
# the summary, a passed one does not, a script that checked nothing fails, the temporary folder goes
# at exit, and a registered background job is ended at exit. Judged without the helpers themselves,
# so that a broken check cannot pass its own test.
# Usage: bash tests/script_helpers_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/support/script_helpers.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/velkra-helpers-XXXXXX")
stray=""
trap '[ -n "$stray" ] && kill "$stray" 2>/dev/null; rm -rf "$work"' EXIT
misses=0

# expect DESCRIPTION COMMAND...: one line per verdict; any miss fails the script.
expect() {
    local what=$1
    shift
    "$@" && echo "ok: $what" && return 0
    echo "FAIL: $what"
    misses=$((misses + 1))
}

# run_script BODY: runs BODY as a test script of its own, output in $work/out, and gives its status
# (124 when it still runs after a minute).
run_script() {
    printf 'set -uo pipefail\nsource "%s"\n%s\n' "$helpers" "$1" >"$work/script.sh"
    timeout 60 bash "$work/script.sh" >"$work/out" 2>&1
}

run_script 'check "true passes" true; check "test 1 = 1 passes" test 1 = 1; finish'
expect "passing checks: status 0" [ $? -eq 0 ]
expect "passing checks: counted" grep -qx '2 passed, 0 failed' "$work/out"

run_script 'check "one passes" true; check "one fails" false; check "one more passes" true; finish'
expect "a failing check: status not 0" [ $? -ne 0 ]
expect "a failing check: named" grep -qx 'FAIL: one fails' "$work/out"
expect "a failing check: counted, the others still run" grep -qx '2 passed, 1 failed' "$work/out"

run_script 'check "false fails" false && echo "went on as if passed"; finish'
expect "check returns the command's failure" bash -c '! grep -q "went on" "$1"' _ "$work/out"

run_script 'echo nothing checked; finish'
expect "a script that checked nothing fails" [ $? -ne 0 ]

run_script 'make_tmp inner; echo "$tmp" >"'"$work"'/inner"; touch "$tmp/file"; check "made" test -f "$tmp/file"; finish'
inner=$(cat "$work/inner")
expect "the temporary folder is made and removed at exit ($inner)" bash -c '[ -n "$1" ] && [ ! -e "$1" ]' _ "$inner"

run_script 'sleep 300 & cleanup_pids+=($!); echo $! >"'"$work"'/pid"; check "started" true; finish'
status=$?
stray=$(cat "$work/pid")
expect "a registered background job is ended at exit (status $status)" \
    bash -c '[ "$1" -eq 0 ] && ! kill -0 "$2" 2>/dev/null' _ "$status" "$stray"

[ "$misses" -eq 0 ]
