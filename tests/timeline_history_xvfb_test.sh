#!/usr/bin/env bash
# The undo history and the timeline's kept layout in the real window, driven by real key and mouse
# events: three keys inserted one beat apart are three steps in the list U shows; a click on the
# first gives back the text with that key alone, a click on "as loaded" the script as it was read,
# a click on the last all three again, and Ctrl+S writes what the list stands on. Then the panel
# made taller, zoomed in and filtered is kept in demo.tracks.view at quit, and a second session
# shows it so (the splitter where it was left) and, touching nothing, leaves the file as it was.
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
check "three inserts, saved: the three keys" saved_as want.tracks

click_step() { # ENTRY
    xdotool mousemove "$step_x" "$(step_y "$1")" click 1
    sleep 0.5
}
click_step 1
script_with 0:1
check "a click on the first step's line: its key alone" saved_as want.tracks
click_step 0
check "a click on \"as loaded\": the script as read" saved_as loaded.tracks
click_step 3
script_with 0:1 0:2 0:3
check "a click on the last step's line: all three again" saved_as want.tracks

# The layout: the splitter (at y 390 to 396 by default) dragged up to y 300, one zoom step in,
# the lanes filtered to the whiteout track.
xdotool key u
mouse_drag 640 393 640 300
xdotool key plus
# The filter field at the foot of the names' column beside the curve view, now at y 427.
xdotool mousemove 100 427 click 1
sleep 0.3
xdotool type white
xdotool key Return
sleep 0.5
splitter_y=301
seen=$(screen_colour 640 "$splitter_y")
check "the splitter follows the drag to y $splitter_y (colour $seen)" [ "$seen" = "60,60,72" ]
quit_edit_mode
view=$data/demo.tracks.view
# The panel below the splitter's middle at y 300: 720 - 303 = 417 pixels; two pixels a row, one
# zoom step 1.5 times that.
for want in "panel 417" "zoom 3" "chosen post:whiteout" "filter white"; do
    check "the quit keeps \"$want\" in demo.tracks.view" grep -qx "$want" "$view" || cat "$view"
done
cp "$view" "$tmp/kept.view"

(cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720 --start 2) >"$tmp/out" 2>"$tmp/err" &
app_pid=$!
seen=$(wait_colour "51,0,0" 60)
check "started again, the picture shows (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key t
sleep 1
seen=$(screen_colour 640 "$splitter_y")
check "T shows the timeline as tall as it was left (splitter colour $seen at y $splitter_y)" [ "$seen" = "60,60,72" ]
quit_edit_mode
check "a session that changed nothing of the layout leaves its file as it was" cmp -s "$view" "$tmp/kept.view" ||
    diff "$tmp/kept.view" "$view"
finish
