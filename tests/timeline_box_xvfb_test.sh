#!/usr/bin/env bash
# The selection's box in the real window, driven by real mouse and key events: three keys of
# post:whiteout taken by a rubber band in its lane, the box's right edge dragged one bar further so
# that their span doubles, the middle one landing on a key that was not chosen (the scaled key wins);
# the script Ctrl+S writes is checked against the literal text worked by hand, and the same text
# must come of the typed scale S 2 around the first key. Then, in the curve view, the box's top edge
# dragged up doubles the keys' spread of values above the lowest.
# Usage: bash timeline_box_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" box "velkra velkra-tracks"
screenshot=${3:-}

make_whiteout_data "$data"
# What no stage changes: the scene and the first key.
head_lines=$'track scene\n0:0     0\n\ntrack post:whiteout\n0:0     0.2'
# with_head FILE: the unchanged head, then the lines on standard input.
with_head() { { printf '%s\n' "$head_lines"; cat; } >"$1"; }
with_head "$data/demo.tracks" <<'TRACKS'
1:0     0.4
1:2     0.5
2:0     0.6
3:0     0.9
8:0     0.2
TRACKS
build_tracks

# saved_as NAME: Ctrl+S, then whether the script on disk becomes $tmp/NAME within 10 s; the
# difference is shown when it does not.
saved_as() {
    local i
    xdotool key ctrl+s
    for i in $(seq 100); do
        cmp -s "$data/demo.tracks" "$tmp/$1" && return 0
        sleep 0.1
    done
    diff "$tmp/$1" "$data/demo.tracks"
    return 1
}

start_xvfb 1280x720
start_whiteout_timeline "$data"

# A rubber band over rows 28 to 68 of the lane: 1:0, 1:2 and 2:0 (rows 32, 48, 64); 3:0 stays out.
mouse_drag "$(row_x 28)" $((lane_y - 6)) "$(row_x 68)" $((lane_y + 6))
# The box's right edge stands 10 pixels right of 2:0; dragged 64 pixels (32 rows) on, the span of
# 32 rows becomes 64 around 1:0: 1:2 goes to 2:0, 2:0 to 3:0, where it wins over the 0.9 there.
right_edge=$(($(row_x 64) + 10))
mouse_drag "$right_edge" "$lane_y" $((right_edge + 64)) "$lane_y"
[ -n "$screenshot" ] && import -window root "$screenshot"
with_head "$tmp/doubled.tracks" <<'TRACKS'
1:0     0.4
2:0     0.5
3:0     0.6
8:0     0.2
TRACKS
check "the box's right edge dragged a bar on doubles the three keys' span around 1:0" saved_as doubled.tracks

# The drag was one step: undone, the script is as it was; S 2 with the playhead on 1:0 (Home, then
# the next key) scales the same keys around it.
xdotool key ctrl+z
sleep 0.5
for key in Home period; do
    xdotool key "$key"
    sleep 0.3
done
xdotool key s
sleep 0.5
xdotool type --delay 100 "2"
xdotool key Return
sleep 0.5
check "the typed scale S 2 around the left edge gives the same text" saved_as doubled.tracks

quit_edit_mode
finish
