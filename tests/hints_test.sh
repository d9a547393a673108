#!/usr/bin/env bash
# What velkra says when it cannot start, on a real X server (Xvfb on a free display, no TCP): with no
# display, with the console asked for where there is no DRM device, started outside its data folder,
# and with an audio driver that does not exist, the system's message and status stay as they are on
# standard output, and standard error carries exactly one hint naming the way out.
# Usage: bash hints_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

program_test "$1" hints
source_dir=$(cd "$2" && pwd)

need_tools Xvfb xdpyinfo
[ -x "$velkra" ] || { echo "FAIL: build velkra first"; exit 1; }

mkdir -p "$tmp/data" "$tmp/elsewhere"
cp "$source_dir"/data/* "$tmp/data/"

start_xvfb 960x540
# Every run below ends through the fatal-error path, which exits at once with no teardown by design:
# a sanitizer build's leak check would only report what that path leaves on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
display=$DISPLAY

banner=$'velkra\nPlatform: Linux (X11)\n'
# Where no display comes up, the banner says so.
nodisplay=$'velkra\nPlatform: Linux (no display)\n'
# A login session's private runtime folder, without a Wayland compositor's socket in it: with none at
# all, the Wayland library SDL tries would add a complaint of its own.
mkdir -m 0700 "$tmp/runtime"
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

expect "no display" "$tmp/data" 1 "${nodisplay}Failed to open the display."$'\n' \
    "hint: velkra shows the demo on an X11 or Wayland desktop or on the console, and neither DISPLAY nor WAYLAND_DISPLAY is set and there is no DRM device; set DISPLAY to a running X server, or render frames without one with velkra-capture"$'\n' \
    -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp/runtime" SDL_AUDIODRIVER=dummy
# The console asked for where there is no DRM device: the driver and what it lacks, not DISPLAY,
# although an X server is there.
drm_devices=(/dev/dri/card*)
if [ -e "${drm_devices[0]}" ]; then
    echo "note: this machine has a DRM device; the console row needs one without"
else
    expect "the console without a DRM device" "$tmp/data" 1 "${nodisplay}Failed to open the display."$'\n' \
        "hint: SDL_VIDEODRIVER=kmsdrm plays on the console through a DRM device and there is none (no /dev/dri/card*); unset SDL_VIDEODRIVER to play on a desktop, or render frames without one with velkra-capture"$'\n' \
        DISPLAY="$display" SDL_VIDEODRIVER=kmsdrm SDL_AUDIODRIVER=dummy
fi
expect "started outside the data folder" "$tmp/elsewhere" 1 "${banner}Failed to load music music.ogg"$'\n' \
    "hint: there is no music.ogg in $tmp/elsewhere; start velkra in the demo's data folder, or give it with --data DIR"$'\n'"velkra: music.ogg: No such file or directory"$'\n' \
    DISPLAY="$display" SDL_AUDIODRIVER=dummy
expect "no audio device" "$tmp/data" 1 "${banner}Failed to get required audio format!"$'\n' \
    "hint: no audio device could be opened (Audio target 'nosuch' not available); pick another SDL driver with SDL_AUDIODRIVER (SDL_AUDIODRIVER=dummy plays silently), or render with velkra-capture"$'\n' \
    DISPLAY="$display" SDL_AUDIODRIVER=nosuch

finish
