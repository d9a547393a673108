#!/usr/bin/env bash
# The undo history in the real window, driven by real key and mouse events: three keys inserted
# one beat apart are three steps in the list U shows; a click on the first gives back the text
# with that key alone, a click on "as loaded" the script as it was read, a click on the last all
# three again, and Ctrl+S writes what the list stands on.
# Usage: bash timeline_history_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
velkra=$build/velkra
make_tmp history

need_tools Xvfb xdotool xdpyinfo import sox oggenc
[ -x "$velkra" ] && [ -x "$build/velkra-tracks" ] || { echo "FAIL: build velkra and velkra-tracks first"; exit 1; }

data=$tmp/data
make_whiteout_data "$data"
written_script "$data/demo.tracks"
cp "$data/demo.tracks" "$tmp/loaded.tracks"
"$build/velkra-tracks" build "$data/demo.tracks" >/dev/null || { echo "FAIL: velkra-tracks build"; exit 1; }

start_xvfb 1280x720
start_whiteout_timeline "$data"

# The list's lines at 1280x720: a window 260 pixels wide 8 from the top right corner, its first
# line under the title bar and the padding, one line every 17 pixels.
step_x=1100
step_y() { echo $((8 + 19 + 8 + 6 + 17 * $1)); }

# Keys at rows 8, 16 and 24 (the playhead at row 0, a beat on each time), each its own step.
xdotool key Home
sleep 0.5
for _ in 1 2 3; do
    xdotool key Right
    sleep 0.3
    xdotool key i
    sleep 0.3
done
xdotool key u
sleep 1
import -window root "$tmp/history.png" 2>/dev/null

save_and_compare() { # DESCRIPTION EXPECTED_FILE
    xdotool key ctrl+s
    local i
    for i in $(seq 100); do
        cmp -s "$data/demo.tracks" "$2" && break
        sleep 0.1
    done
    check "$1" cmp -s "$data/demo.tracks" "$2" || diff "$2" "$data/demo.tracks"
}

save_and_compare() { # DESCRIPTION EXPECTED_FILE
    xdotool key ctrl+s
    local i
    for i in $(seq 100); do
        cmp -s "$data/demo.tracks" "$2" && break
        sleep 0.1
    done
    check "$1" cmp -s "$data/demo.tracks" "$2" || diff "$2" "$data/demo.tracks"
}

# What each step leaves, worked by hand: the keys go in row order among the script's own lines.
script_with() { # ROWS... as BAR:BEAT positions of the inserted keys
    written_script "$tmp/want.tracks"
    local row lines=""
    for row in "$@"; do
        lines+="$row     0.2"$'\n'
    done
    awk -v keys="$lines" '/^8:0/ { printf "%s", keys } { print }' "$tmp/want.tracks" >"$tmp/want.new"
    mv "$tmp/want.new" "$tmp/want.tracks"
}

script_with 0:1 0:2 0:3
save_and_compare "three inserts, saved: the three keys" "$tmp/want.tracks"

click_step() { # ENTRY
    xdotool mousemove "$step_x" "$(step_y "$1")" click 1
    sleep 0.5
}
click_step 1
script_with 0:1
save_and_compare "a click on the first step's line: its key alone" "$tmp/want.tracks"
click_step 0
save_and_compare "a click on \"as loaded\": the script as read" "$tmp/loaded.tracks"
click_step 3
script_with 0:1 0:2 0:3
save_and_compare "a click on the last step's line: all three again" "$tmp/want.tracks"
import -window root "$tmp/history.png" 2>/dev/null

quit_edit_mode
finish
