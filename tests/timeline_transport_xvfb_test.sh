#!/usr/bin/env bash
# The transport's finer moves in the real window, driven by real key events: a data folder whose
# post effect paints red from the track "post:whiteout", with step keys a few rows after a section.
# Checked: Alt+Right three times from the section's row lands on the third row after it (where a
# step key shows), a fourth on the next, and Alt+Left one row back; Ctrl+1 sets a bookmark there,
# Alt+1 goes back to it from the start, and Alt+2, set by nobody, goes nowhere.
# Usage: bash timeline_transport_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
velkra=$build/velkra
make_tmp transport

need_tools Xvfb xdotool xdpyinfo import sox oggenc
[ -x "$velkra" ] && [ -x "$build/velkra-tracks" ] || { echo "FAIL: build velkra and velkra-tracks first"; exit 1; }

data=$tmp/data
make_whiteout_data "$data"

# The section "verse" at row 96; 0.2 up to row 98, 0.8 on row 99 alone, 0.4 from row 100.
cat >"$data/demo.tracks" <<'TRACKS'
section 0:0 intro
section 3:0 verse

track scene
0:0     0

track post:whiteout
0:0     0.2 step
3:0:3   0.8 step
3:0:4   0.4 step
TRACKS
"$build/velkra-tracks" build "$data/demo.tracks" >/dev/null || { echo "FAIL: velkra-tracks build"; exit 1; }

start_xvfb 1280x720

# Paused at 2 s (row 46), the timeline shown.
start_whiteout_timeline "$data"
xdotool key Next
sleep 0.5
xdotool key alt+Right alt+Right
sleep 1
seen=$(screen_colour)
check "Page Down, then Alt+Right twice: row 98, still 0.2 (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key alt+Right
seen=$(wait_colour "204,0,0" 5)
check "a third Alt+Right lands on the section's row + 3, where the step key shows 0.8 (centre $seen)" \
    [ "$seen" = "204,0,0" ]
xdotool key alt+Right
seen=$(wait_colour "102,0,0" 5)
check "a fourth goes one row on: 0.4 (centre $seen)" [ "$seen" = "102,0,0" ]
xdotool key alt+Left
seen=$(wait_colour "204,0,0" 5)
check "Alt+Left goes one row back: 0.8 again (centre $seen)" [ "$seen" = "204,0,0" ]

# A bookmark on row 99; Home, then Alt+2 (an empty slot) stays, Alt+1 goes back to row 99.
xdotool key ctrl+1 Home
seen=$(wait_colour "51,0,0" 5)
check "Ctrl+1, then Home: row 0 (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key alt+2
sleep 1
seen=$(screen_colour)
check "Alt+2, an empty bookmark, stays at row 0 (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key alt+1
seen=$(wait_colour "204,0,0" 5)
check "Alt+1 goes back to the bookmark's row 99 (centre $seen)" [ "$seen" = "204,0,0" ]

xdotool key Escape
wait_exit 60
status=$?
check "Escape ends edit mode with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/err"
finish
