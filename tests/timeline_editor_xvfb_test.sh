#!/usr/bin/env bash
# The timeline editor in the real window, driven by real mouse and key events: a data folder whose
# post effect paints red from the track "post:whiteout". Checked: dragging a key upward changes the
# picture, Ctrl+S writes the new value on the key's own line (the rest byte for byte) and track
# files equal to velkra-tracks build, Ctrl+Z and Ctrl+Shift+Z (the selection kept through them), a
# script changed on disk under unsaved edits (kept in demo.tracks.conflict by Ctrl+S, taken by
# Ctrl+R), Alt snapping a drag to a beat, a ruler click seeking, I, 3, Enter, Ctrl+C/V and Delete,
# and a quit with unsaved edits (kept in the recovery file).
# Usage: bash timeline_editor_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" timeline "velkra velkra-tracks"
screenshot=${3:-}

make_whiteout_data "$data"

written_script "$data/demo.tracks"
cp "$data/demo.tracks" "$tmp/original.tracks"
build_tracks

start_xvfb 1280x720

start_edit() {
    (cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720 --start 2) >"$tmp/out" 2>"$tmp/err" &
    app_pid=$!
}


# Where the panel draws at 1280x720: the first key of post:whiteout (row 0) in its lane.
key_x=254
key_y=625

# drag_up PIXELS BEFORE: the key at (key_x, key_y) dragged upward in small steps, as a hand does;
# made again when the picture still shows BEFORE after it, as a loaded machine can drop the press.
drag_up() {
    drag_once "$1"
    [ "$(wait_change "$2" 5)" = "$2" ] && drag_once "$1"
    return 0
}

drag_once() {
    local y step
    xdotool mousemove "$key_x" "$key_y"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1 2 3 4; do
        y=$((key_y - $1 * step / 4))
        xdotool mousemove "$key_x" "$y"
        sleep 0.3
    done
    xdotool mouseup 1
    sleep 0.3
}

# wait_change FROM SECONDS: polls the screen's centre until it shows something else than FROM;
# prints what it saw last.
wait_change() {
    local seen="" i
    for i in $(seq $(($2 * 10))); do
        seen=$(screen_colour)
        [ "$seen" != "$1" ] && break
        sleep 0.1
    done
    echo "$seen"
}


start_edit
seen=$(wait_colour "51,0,0" 60)
check "the script's picture shows (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key space t
sleep 1

# Select the key and drag it up 40 pixels: the lane's scale is the track's range over 100 pixels,
# rounded to thousandths, so 0.2 + 40 * 0.002 = 0.28.
drag_up 40 "51,0,0"
seen=$(wait_colour "71,0,0" 5)
check "dragging the key upward changes the picture at once (centre $seen)" [ "$seen" = "71,0,0" ]
check "nothing is written before Ctrl+S" cmp -s "$data/demo.tracks" "$tmp/original.tracks"
[ -n "$screenshot" ] && import -window root "$screenshot"

xdotool key ctrl+s
sleep 1
sed 's/^0:0     0.2             # starts dim$/0:0     0.28            # starts dim/' "$tmp/original.tracks" >"$tmp/want.tracks"
check "Ctrl+S writes the new value on the key's own line, the rest as it was" \
    cmp "$data/demo.tracks" "$tmp/want.tracks" || diff "$tmp/want.tracks" "$data/demo.tracks"
check "the track files equal velkra-tracks build of the saved script" tracks_match
check "stderr says it saved" grep -q 'velkra: saved demo.tracks' "$tmp/err"
check "no temporary file is left beside the script" [ -z "$(find "$data" -maxdepth 1 -name '*.part')" ]

xdotool key ctrl+z
seen=$(wait_colour "51,0,0" 5)
check "Ctrl+Z brings the old picture back (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key ctrl+shift+z
seen=$(wait_colour "71,0,0" 5)
check "Ctrl+Shift+Z redoes the drag (centre $seen)" [ "$seen" = "71,0,0" ]
xdotool key ctrl+z
seen=$(wait_colour "51,0,0" 5)

# The script changes on disk under the window's unsaved edit: nothing is lost, Ctrl+S keeps the
# window's text and puts the file's aside.
sed 's/^0:0     0.2 /0:0     0.6 /' "$tmp/original.tracks" >"$tmp/theirs.tracks"
cp "$tmp/theirs.tracks" "$data/demo.tracks"
sleep 1
check "a script changed under unsaved edits is reported" grep -q 'changed on disk while the editor has unsaved edits' "$tmp/err"
seen=$(screen_colour)
check "the window keeps its edits on screen (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool key ctrl+s
sleep 1
check "Ctrl+S keeps the file's text in demo.tracks.conflict" cmp -s "$data/demo.tracks.conflict" "$tmp/theirs.tracks"
check "and says so" grep -q 'saved demo.tracks; the text it had on disk is kept in demo.tracks.conflict$' "$tmp/err"
check "and writes the window's text" cmp -s "$data/demo.tracks" "$tmp/original.tracks"
check "whose track files follow" tracks_match

# Again, and this time Ctrl+R takes the file.
xdotool key ctrl+shift+z
seen=$(wait_colour "71,0,0" 5)
cp "$tmp/theirs.tracks" "$data/demo.tracks"
sleep 1
xdotool key ctrl+r
seen=$(wait_colour "153,0,0" 5)
check "Ctrl+R takes the file's script (centre $seen)" [ "$seen" = "153,0,0" ]
check "the file stays as it was written" cmp -s "$data/demo.tracks" "$tmp/theirs.tracks"
check "its track files are built" tracks_match

# Quitting with unsaved edits keeps them in the recovery file, demo.tracks.recovery. The track's range is 0.6 now:
# 0.6 + 40 * 0.006 = 0.84.
drag_up 40 "153,0,0"
seen=$(wait_colour "214,0,0" 5)
check "another drag shows (centre $seen)" [ "$seen" = "214,0,0" ]
# Undone, the dragged key stays selected: a value typed next reaches it.
xdotool key ctrl+z
seen=$(wait_colour "153,0,0" 5)
xdotool key Return
sleep 0.5
xdotool type --delay 100 0.84
xdotool key Return
seen=$(wait_colour "214,0,0" 5)
check "the key stays selected through Ctrl+Z: a value typed next reaches it (centre $seen)" [ "$seen" = "214,0,0" ]
# With Alt a sideways drag puts the key on a beat: the key at 8:0 (row 256), 37 pixels (18.5 rows)
# to the left, lands on row 240 (7:2) where a drag without Alt would leave it on row 237 or 238.
xdotool mousemove 766 "$key_y"
sleep 0.3
xdotool keydown alt mousedown 1
sleep 0.3
for x in 757 748 739 729; do
    xdotool mousemove "$x" "$key_y"
    sleep 0.3
done
xdotool mouseup 1 keyup alt
sleep 0.3
# A click on the ruler at row 8 (above the name "intro", which would take its section) seeks
# there; I inserts a key with the curve's value, 3 makes it smooth, Enter types a value; Ctrl+C, two
# beats on, Ctrl+V pastes it; Delete removes the selected one, the first.
xdotool mousemove 270 516 click 1
sleep 0.5
xdotool key i
sleep 0.3
xdotool key 3
sleep 0.3
xdotool key Return
sleep 0.5
xdotool type --delay 100 0.5
xdotool key Return
sleep 0.3
xdotool key ctrl+c Right Right
sleep 0.5
xdotool key ctrl+v
sleep 0.3
xdotool key Delete
sleep 0.5
quit_edit_mode
sed -e 's/^0:0     0.6 /0:0     0.84/' -e 's/^8:0     0.2$/0:3     0.5   smooth\n7:2     0.2/' "$tmp/theirs.tracks" >"$tmp/edited.tracks"
check "the unsaved edits are in demo.tracks.recovery" cmp "$data/demo.tracks.recovery" "$tmp/edited.tracks" ||
    diff "$tmp/edited.tracks" "$data/demo.tracks.recovery"
check "the script itself is untouched" cmp -s "$data/demo.tracks" "$tmp/theirs.tracks"
check "stderr says where the edits went" grep -q 'unsaved edits kept in demo.tracks.recovery' "$tmp/err"

finish
