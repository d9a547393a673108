#!/usr/bin/env bash
# Runs one test program of a sanitizer build and asks the leak checker a second time when it gave no
# verdict the first time.
#
# At exit LeakSanitizer stops every thread of the process to scan it; with Mesa's renderer threads
# (and SDL's) still alive, its tracer now and then crashes ("Tracer caught signal 11 ...
# LeakSanitizer has encountered a fatal error") after every test has passed. That is not a leak and
# not a failure of the code under test, only a missing answer, so the program runs once more and the
# second run's status stands, whatever it is. Any other failure is reported as it happened.
#
# Usage: leak_verdict.sh PROGRAM [ARGS...]
set -uo pipefail

log=$(mktemp "${TMPDIR:-/tmp}/velkra-leak-verdict-XXXXXX")
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

if [ "$status" -ne 0 ] &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
    grep -q '^\[  PASSED  \]' "$log" &&
    ! grep -q '^\[  FAILED  \]' "$log"; then
    echo "leak_verdict.sh: the leak checker crashed after the tests passed; running again for its verdict"
    "$@"
    exit $?
fi
exit "$status"
