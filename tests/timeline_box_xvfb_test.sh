#!/usr/bin/env bash
# The selection's box in the real window, driven by real mouse and key events: three keys of
# post:whiteout taken by a rubber band in its lane, the box's right edge dragged one bar further so
# that their span doubles, the middle one landing on a key that was not chosen (the scaled key wins);
# the script Ctrl+S writes is checked against the literal text worked by hand, and the same text
# must come of the typed scale S 2 around the first key; a drag inside the box moves the keys. Then
# the curve view: its box's top edge dragged up spreads the values above the lowest, Alt+click on
# a name adds a curve in its own colour, N puts each on its own range, the strip below the view
# makes it taller, and the pointer's position shows over it.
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

start_xvfb 1280x720
start_whiteout_timeline "$data"

# A rubber band over rows 28 to 68 of the lane: 1:0, 1:2 and 2:0 (rows 32, 48, 64); 3:0 stays out.
mouse_drag "$(row_x 28)" $((lane_y - 6)) "$(row_x 68)" $((lane_y + 6))
sleep 0.5 # the box is drawn a frame after the band chooses; a loaded machine may draw few a second
# The box's right edge stands 10 pixels right of 2:0; dragged 64 pixels (32 rows) on, the span of
# 32 rows becomes 64 around 1:0: 1:2 goes to 2:0, 2:0 to 3:0, where it wins over the 0.9 there.
right_edge=$(($(row_x 64) + 10))
mouse_drag "$right_edge" "$lane_y" $((right_edge + 64)) "$lane_y"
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

# Taken inside, between 2:0 and 3:0 where no key is, and dragged 16 pixels on: the chosen keys move
# 8 rows, as a drag of one of them moves them; undone after.
mouse_drag "$(row_x 80)" "$lane_y" $(($(row_x 80) + 16)) "$lane_y"
with_head "$tmp/moved.tracks" <<'TRACKS'
1:1     0.4
2:1     0.5
3:1     0.6
8:0     0.2
TRACKS
check "a drag inside the box moves the keys it holds" saved_as moved.tracks
xdotool key ctrl+z
sleep 0.5

# The curve view (top at y 440, 69 high, values 4 pixels in from its edges) now shows 0.2 to 0.6
# over 61 pixels; the box round the three keys (0.4 to 0.6) has its top edge at the view's top.
# Taken between the keys and dragged 61 pixels up, 0.4 higher, the spread above 0.4 triples.
mouse_drag "$(row_x 48)" 441 "$(row_x 48)" 380
with_head "$tmp/spread.tracks" <<'TRACKS'
1:0     0.4
2:0     0.7
3:0     1
8:0     0.2
TRACKS
check "the curve view's box dragged up by its top edge scales the values above its bottom" saved_as spread.tracks

# orangest_y X: the y in the curve view's column X (120 pixels from its top) where red most
# outweighs blue, "none" where nowhere by 60 or more (an added track's first colour is orange; the
# chosen curve is white, the view's ground grey-blue).
orangest_y() {
    import -window root -depth 8 -crop "1x120+$1+440" "$tmp/strip.ppm"
    od -An -v -tu1 -j "$(($(head -n 3 "$tmp/strip.ppm" | wc -c)))" "$tmp/strip.ppm" | tr -s ' ' '\n' |
        awk 'NF { v[n++] = $1 } END { best = -999; for (i = 0; i + 2 < n; i += 3) if (v[i] - v[i + 2] > best) { best = v[i] - v[i + 2]; y = i / 3 } print (best >= 60 ? 440 + y : "none") }'
}
near() { [ "$1" != none ] && [ "$1" -ge $(($2 - 2)) ] && [ "$1" -le $(($2 + 2)) ]; }
# Alt+click on post:fft_bass's name (the lane below) adds it, 0 all along, in orange. Past 8:0
# (x 1000), on the shared scale from 0 to 1, it lies at the foot (y 505) under post:whiteout's 0.2;
# with N each curve has its own range, and a flat one sits in the middle (y 474.5).
# Alt held a while either side of the click, as a hand holds it.
xdotool mousemove "$name_x" $((lane_y + 24)) keydown alt
sleep 0.3
xdotool click 1
sleep 0.3
xdotool keyup alt
sleep 1
seen=$(orangest_y 1000)
check "Alt+click on a name adds its curve in its own colour on the shared scale (y $seen)" near "$seen" 505
xdotool key n
sleep 1
seen=$(orangest_y 1000)
check "N puts each curve on its own range (y $seen)" near "$seen" 474
# The strip below the view (y 509 to 513) dragged 48 pixels down: the view is 117 high, and the
# flat curve's middle 48 / 2 lower.
mouse_drag 1000 511 1000 559
seen=$(orangest_y 1000)
check "the strip below the curve view makes it taller (y $seen)" near "$seen" 498

# Over the curve view, the row, time and value under the pointer show along its top edge.
crop_top() { import -window root -depth 8 -crop "250x14+1000+440" "$tmp/$1.ppm"; }
xdotool mousemove 640 200
sleep 1
crop_top bare
xdotool mousemove 990 520
sleep 1
crop_top readout
differs() { ! cmp -s "$1" "$2"; }
check "the pointer's position shows over the curve view" differs "$tmp/bare.ppm" "$tmp/readout.ppm"
[ -n "$screenshot" ] && import -window root "$screenshot"

quit_edit_mode
finish
