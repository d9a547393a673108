#!/usr/bin/env bash
# Live recording in the real window, driven by real key events: a data folder whose post effect
# paints red from the track "post:whiteout". A two-bar loop from 8:0 to 10:0 set with [ and ] while
# paused, the track armed with R and switched to latch with Shift+R, its value moved by Up presses
# from the 0.6 playing at 8:0 to 0.8 (the picture shows it at once), then played: once the take has
# been round the loop, Ctrl+S writes a step 0.8 at 8:0 in place of the keys within the loop, and the
# keys outside it as they were, whatever the frame rate; a pause ends the take, and the loop's second
# pass changes nothing; one Ctrl+Z takes the whole take back.
# Usage: bash timeline_record_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" record "velkra velkra-tracks"

make_whiteout_data "$data"
# 0.2 for the first eight bars (the helper's first picture, however slowly it comes), 0.6 at 8:0,
# 0.5 at 9:0, 0.3 at 10:0, 1 at 16:0: values from 0 to 1, so the track's step is 0.01. No section,
# so that Page Down goes 8 bars on.
cat >"$data/demo.tracks" <<'TRACKS'
# recording

track scene
0:0     0

track post:whiteout
0:0     0.2
8:0     0.6
9:0     0.5     # within the loop
10:0    0.3
16:0    1
TRACKS
build_tracks
cp "$data/demo.tracks" "$tmp/before.tracks"

cat >"$tmp/want.tracks" <<'TRACKS'
# recording

track scene
0:0     0

track post:whiteout
0:0     0.2
8:0     0.8
10:0    0.3
16:0    1
TRACKS

start_xvfb 1280x720
start_whiteout_timeline "$data"

# The loop from row 256 to row 320, on; the playhead back at its start, where 0.6 plays.
xdotool key Home Next bracketleft shift+Right shift+Right bracketright l
sleep 0.5
key_shows Home "51,0,0" 10 "Home goes to the start"
key_shows Next "153,0,0" 10 "Page Down: 8:0, where the track plays 0.6"

# Armed, latch; twenty Up presses while paused: 0.6 + 20 x 0.01, held and shown at once.
xdotool key r shift+r
sleep 0.5
xdotool key --delay 100 Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up
seen=$(wait_colour "204,0,0" 10)
check "Up moves the armed track's held value by its step, and the picture shows it (centre $seen)" \
    [ "$seen" = "204,0,0" ]

# Played: the first pass round the loop is a take, written as the loop comes round.
xdotool key space
saved=""
for _ in $(seq 60); do
    sleep 1
    xdotool key ctrl+s
    sleep 0.3
    cmp -s "$data/demo.tracks" "$tmp/want.tracks" && saved=yes && break
done
check "a pass round the loop holding 0.8 writes one step key at 8:0 in place of the loop's keys" \
    [ -n "$saved" ] || diff "$tmp/want.tracks" "$data/demo.tracks"
xdotool key space
sleep 1
seen=$(screen_colour)
check "paused within the loop, the recorded 0.8 plays (centre $seen)" [ "$seen" = "204,0,0" ]
xdotool key ctrl+s
sleep 1
check "the pause ends the second pass, which changes nothing" cmp "$data/demo.tracks" "$tmp/want.tracks" ||
    diff "$tmp/want.tracks" "$data/demo.tracks"
check "the track files are the script's build" tracks_match

xdotool key ctrl+z
sleep 0.5
xdotool key ctrl+s
sleep 1
check "one Ctrl+Z takes the whole take back" cmp "$data/demo.tracks" "$tmp/before.tracks" ||
    diff "$tmp/before.tracks" "$data/demo.tracks"

quit_edit_mode
finish
