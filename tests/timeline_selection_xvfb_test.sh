#!/usr/bin/env bash
# The timeline's selection through scale, undo, redo and move in the real window, driven by real
# mouse and key events: a ball's pulse track found through the filter, six keys taken by a rubber
# band, scaled by a typed 1.25 around the playhead so that the last one passes a key that stays,
# then undone, redone, undone, moved by a drag and the move undone; Delete must then remove exactly
# the six keys chosen. Each stage is checked in the script Ctrl+S writes, against literal text.
# Then the tooltips: a key's on hover, following the pointer after a click on another key, and those
# of the ruler, the waveform, a track's value and the filter.
# Usage: bash timeline_selection_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" selection "velkra velkra-tracks"
screenshot=${3:-}

make_whiteout_data "$data"

# The pulse on every bar of the drop, as the demo keys it, twelve bars earlier so that it shows
# whole in the first view (two pixels a row from row -8); post:whiteout shows the playhead.
# What no stage below changes: the scene, post:whiteout and the pulse's first keys; each
# expected script is these lines, then its own.
unchanged_head=$(cat <<'TRACKS'
track scene
0:0     0

track post:whiteout
0:0     0.2
5:0     0.4
5:1     0.2

track tunnel:ball.r step
0:0     0
4:0     4.4     smooth
4:1     3.1     linear
4:2     2.5
TRACKS
)
# with_head FILE: the unchanged head, then the lines on standard input.
with_head() { { printf '%s\n' "$unchanged_head"; cat; } >"$1"; }

with_head "$data/demo.tracks" <<'TRACKS'
5:0     3.2     linear
5:2     2.6
6:0     3.3     linear
6:2     2.7
7:0     3.4     linear
7:2     2.8
8:0     3.5     linear
8:2     2.9
9:0     3.6     linear
TRACKS
build_tracks

start_xvfb 1280x720
(cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720 --start 0) >"$tmp/out" 2>"$tmp/err" &
app_pid=$!
seen=$(wait_colour "51,0,0" 60)
check "the script's picture shows (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key space t
sleep 1

# The filter leaves the one lane, in the first lane's place (lane_y); its name chosen, the
# playhead goes to its fifth key, 5:0 (row 160): Home, then "." four times.
xdotool mousemove 90 499 click 1
sleep 0.5
xdotool type --delay 100 "ball r"
xdotool mousemove 640 200 click 1
sleep 0.5
xdotool mousemove "$name_x" "$lane_y" click 1
sleep 0.5
for key in Home period period period period; do
    xdotool key "$key"
    sleep 0.3
done
# post:whiteout holds 0.4 from 5:0 to 5:1 only, so the picture shows where the playhead is.
seen=$(wait_colour "102,0,0" 5)
check "the filtered lane's keys lead the playhead to 5:0 (centre $seen)" [ "$seen" = "102,0,0" ] ||
    import -window root "$tmp/seek.png"

# A rubber band from row 156 to row 244: the keys 5:0 to 7:2 (rows 160 to 240).
mouse_drag "$(row_x 156)" $((lane_y - 6)) "$(row_x 244)" $((lane_y + 6))
# Scaled by 1.25 around row 160: 7:2 (240) lands on 8:0:4 (260), past 8:0 (256), which stays.
xdotool key s
sleep 0.5
xdotool type --delay 100 "1.25"
xdotool key Return
sleep 0.5
with_head "$tmp/scaled.tracks" <<'TRACKS'
5:0     3.2     linear
5:2:4   2.6
6:1     3.3     linear
6:3:4   2.7
7:2     3.4     linear
8:0     3.5     linear
8:0:4   2.8
8:2     2.9
9:0     3.6     linear
TRACKS
check "S with 1.25 scales the six keys around the playhead" saved_as scaled.tracks

# Undone, redone and undone: the six keys are back where they were, still the ones chosen.
xdotool key ctrl+z
sleep 0.5
xdotool key ctrl+shift+z
sleep 0.5
xdotool key ctrl+z
sleep 0.5
# Dragged by 5:0 sixteen pixels right: the chosen keys, and only they, eight rows later.
mouse_drag "$(row_x 160)" "$lane_y" $(($(row_x 160) + 16)) "$lane_y"
[ -n "$screenshot" ] && import -window root "$screenshot"
with_head "$tmp/moved.tracks" <<'TRACKS'
5:1     3.2     linear
5:3     2.6
6:1     3.3     linear
6:3     2.7
7:1     3.4     linear
7:3     2.8
8:0     3.5     linear
8:2     2.9
9:0     3.6     linear
TRACKS
check "after undo, redo and undo a drag moves the six chosen keys and no other" saved_as moved.tracks

# The move undone, Delete removes the six chosen keys: 8:0 3.5 stays, 7:2 2.8 goes.
xdotool key ctrl+z
sleep 0.5
xdotool key Delete
sleep 0.5
with_head "$tmp/deleted.tracks" <<'TRACKS'
8:0     3.5     linear
8:2     2.9
9:0     3.6     linear
TRACKS
check "Delete removes exactly the six keys chosen" saved_as deleted.tracks

# Tooltips follow the pointer, with no click first. crop NAME X Y: the 150 x 30 pixels below and
# right of (X, Y), where a tooltip for a pointer there shows, into $tmp/NAME.ppm; away: the pointer
# over the picture, where nothing has one.
crop() { import -window root -depth 8 -crop "150x30+$(($2 + 14))+$(($3 + 8))" "$tmp/$1.ppm"; }
away() { xdotool mousemove 640 200; sleep 1; }
hover() { xdotool mousemove "$1" "$2"; sleep 1; }
differs() { ! cmp -s "$1" "$2"; }
# 8:0 and 8:2 are left after the Delete; the playhead (5:0) is far to their left.
key_a=$(row_x 256)
key_b=$(row_x 272)
away
crop bare_b "$key_b" "$lane_y"
hover "$key_b" "$lane_y"
crop tip_b "$key_b" "$lane_y"
check "a key's tooltip shows on hover, before any click" differs "$tmp/bare_b.ppm" "$tmp/tip_b.ppm"
hover "$key_a" "$lane_y"
xdotool click 1
sleep 0.5
hover "$key_b" "$lane_y"
crop tip_b_after_a "$key_b" "$lane_y"
check "after a click on 8:0, hovering 8:2 shows 8:2's tooltip" cmp -s "$tmp/tip_b.ppm" "$tmp/tip_b_after_a.ppm"
# The ruler, the waveform, a track's value and the filter each have one.
for place in "ruler $(row_x 200) 520" "waveform $(row_x 200) 560" "value 190 $lane_y" "filter 90 499"; do
    read -r name x y <<<"$place"
    away
    crop "bare_$name" "$x" "$y"
    hover "$x" "$y"
    crop "tip_$name" "$x" "$y"
    check "the $name has a tooltip" differs "$tmp/bare_$name.ppm" "$tmp/tip_$name.ppm"
done

quit_edit_mode
finish
