#!/usr/bin/env bash
# The transport's finer moves in the real window, driven by real key events: a data folder whose
# post effect paints red from the track "post:whiteout", with step keys a few rows after a section.
# Checked: Alt+Right three times from the section's row lands on the third row after it (where a
# step key shows), a fourth on the next, and Alt+Left one row back; Ctrl+1 sets a bookmark there,
# Alt+1 goes back to it from the start, and Alt+2, set by nobody, goes nowhere. Quitting keeps the
# bookmark and a loop in demo.tracks.view beside the script, not in it; started again (a damaged
# line added to the file named on stderr), Alt+1 goes to the bookmark and the loop holds the
# music until L turns it off.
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

# The section "verse" at row 96; 0.2 up to row 98, 0.8 on row 99 alone, 0.4 from row 100, 0.6
# from row 128.
cat >"$data/demo.tracks" <<'TRACKS'
section 0:0 intro
section 3:0 verse

track scene
0:0     0

track post:whiteout
0:0     0.2 step
3:0:3   0.8 step
3:0:4   0.4 step
4:0     0.6 step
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
key_shows alt+Right "102,0,0" 5 "a fourth goes one row on: 0.4"
key_shows alt+Left "204,0,0" 5 "Alt+Left goes one row back: 0.8 again"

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

# A loop from the section's row 96 to row 120, three beats on, switched on.
xdotool key Home Next bracketleft Right Right Right bracketright l
sleep 0.5
xdotool key Escape
wait_exit 60
status=$?
check "Escape ends edit mode with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/err"
view=$data/demo.tracks.view
check "the quit keeps the bookmark in demo.tracks.view" grep -qx 'bookmark 1 99' "$view" || cat "$view"
# Rows 96 and 120 begin at the first single-precision times at or after 96 / 23.2 and 120 / 23.2.
check "and the loop, on" grep -qx 'loop 4.1379313468933105 5.1724138259887695 on' "$view" || cat "$view"
check "the script holds neither" [ -z "$(grep -e bookmark -e loop "$data/demo.tracks")" ]

# A damaged line is left out with a line saying so; the rest comes back.
echo "zoom 0" >>"$view"
lines=$(wc -l <"$view")
start_whiteout_timeline "$data"
check "the damaged line is named on stderr" \
    grep -qx "velkra: demo.tracks.view:$lines: zoom 0 is out of range (0.05 to 64); ignored" "$tmp/err" ||
    cat "$tmp/err"
xdotool key alt+1
seen=$(wait_colour "204,0,0" 5)
check "after a restart Alt+1 goes to the kept bookmark's row 99 (centre $seen)" [ "$seen" = "204,0,0" ]
# Playing on from row 99 within the loop never reaches row 128, where 0.6 (153) starts.
xdotool key space
past=""
for _ in $(seq 40); do
    [ "$(screen_colour)" = "153,0,0" ] && past=yes && break
    sleep 0.1
done
check "the kept loop is on: playing never passes its end" [ -z "$past" ]
xdotool key l
seen=$(wait_colour "153,0,0" 10)
check "L turns it off and the music plays past it (centre $seen)" [ "$seen" = "153,0,0" ]
xdotool key Escape
wait_exit 60
status=$?
check "Escape ends the second session with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/err"
check "its quit keeps the loop, off, and the bookmark" \
    grep -qx 'loop 4.1379313468933105 5.1724138259887695 off' "$view" || cat "$view"
finish
