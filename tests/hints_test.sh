#!/usr/bin/env bash
# What velkra says when it cannot start, on a real X server (Xvfb on a free display, no TCP): with no
# display, started outside its data folder, and with an audio driver that does not exist, the
# system's message and status stay as they are on standard output, and standard error carries
# exactly one hint naming the way out. Usage: bash hints_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
velkra=$build/velkra
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-hints-XXXXXX")

xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (tools/deps.sh test)"; exit 1; }
[ -x "$velkra" ] || { echo "FAIL: build velkra first"; exit 1; }

mkdir -p "$tmp/data" "$tmp/elsewhere"
cp "$source_dir"/data/* "$tmp/data/"

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 960x540x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$tmp/display")"
[ "$display" != ":" ] || { echo "FAIL: Xvfb did not start"; exit 1; }

banner=$'velkra\nPlatform: Linux (SDL2, EGL)\n'
# expect WHAT DIR STATUS STDOUT STDERR ENV...: one run of velkra, all three results exact.
expect() {
    local what=$1 dir=$2 status=$3 out=$4 err=$5
    shift 5
    (cd "$dir" && env "$@" timeout 60 "$velkra" >"$tmp/out" 2>"$tmp/err")
    local got=$?
    local got_out got_err
    got_out=$(cat "$tmp/out"; echo x)
    got_err=$(cat "$tmp/err"; echo x)
    if [ "$got" = "$status" ] && [ "$got_out" = "${out}x" ] && [ "$got_err" = "${err}x" ]; then
        pass "$what"
    else
        fail "$what: status $got, stdout '${got_out%x}', stderr '${got_err%x}'"
    fi
}

expect "no display" "$tmp/data" 1 "${banner}Failed to open the display."$'\n' \
    "hint: velkra shows the demo on an X display and DISPLAY is not set; set DISPLAY to a running X server, or render frames without one with velkra-capture"$'\n' \
    -u DISPLAY SDL_AUDIODRIVER=dummy
expect "started outside the data folder" "$tmp/elsewhere" 1 "${banner}Failed to load music music.ogg"$'\n' \
    "hint: there is no music.ogg in $tmp/elsewhere; start velkra in the demo's data folder, or give it with --data DIR"$'\n' \
    DISPLAY="$display" SDL_AUDIODRIVER=dummy
expect "no audio device" "$tmp/data" 1 "${banner}Failed to get required audio format!"$'\n' \
    "hint: no audio device could be opened (Audio target 'nosuch' not available); pick another SDL driver with SDL_AUDIODRIVER (SDL_AUDIODRIVER=dummy plays silently), or render with velkra-capture"$'\n' \
    DISPLAY="$display" SDL_AUDIODRIVER=nosuch

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
