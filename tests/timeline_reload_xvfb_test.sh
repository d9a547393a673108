#!/usr/bin/env bash
# The timeline's selection across a script changed on disk, in the real window: keys selected with a
# rubber band, then the script on disk gains a track before theirs. The window takes the new script
# (it has no edits of its own), and a Delete pressed then takes the chosen keys and nothing else:
# their track moved to another index, and the keys now at the old one are the new track's, which
# nobody chose; the selection names its keys, which stand on the same rows of a track of that name.
# Usage: bash timeline_reload_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" reload "velkra velkra-tracks"

make_whiteout_data "$data"
ramp_script
# The same script with a track of four keys put before post:whiteout.
awk '/^track post:whiteout$/ { print "track post:added"; for (k = 0; k < 4; k++) print "0:" k "     0." k + 1; print "" }
     { print }' "$data/demo.tracks" >"$tmp/theirs.tracks"
# That script less the two keys chosen below.
grep -v -e '^1:0     0.4$' -e '^2:0     0.6$' "$tmp/theirs.tracks" >"$tmp/want.tracks"

start_xvfb 1280x720

# 0.2 from 8:0 on, where the music soon is.
start_whiteout_timeline "$data"
# A rubber band over the lane from row 20 to row 80 takes the keys at 1:0 and 2:0 (the second and
# third of the second track).
mouse_drag "$(row_x 20)" $((lane_y - 6)) "$(row_x 80)" $((lane_y + 6))

cp "$tmp/theirs.tracks" "$data/demo.tracks"
for _ in $(seq 100); do
    grep -q 'demo.tracks: 3 tracks' "$tmp/err" && break
    sleep 0.1
done
check "the window takes the script changed on disk" grep -q 'demo.tracks: 3 tracks' "$tmp/err"
xdotool key Delete
sleep 0.5
xdotool key ctrl+s
sleep 1
check "Delete after it takes the two keys chosen, no key of the new track, nor any other" \
    cmp "$data/demo.tracks" "$tmp/want.tracks" || diff "$tmp/want.tracks" "$data/demo.tracks"
seen=$(screen_colour)
check "the picture still plays post:whiteout's keys (centre $seen)" [ "$seen" = "51,0,0" ]

quit_edit_mode
finish
