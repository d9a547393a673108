#!/usr/bin/env bash
# The timeline's gestures in the real window, driven by real mouse and key events: a data folder
# whose post effect paints red from the track "post:whiteout". Checked: a rubber band over a lane
# selects the keys under it, a drag in the curve view moves them in time and value at once (the
# picture follows), . and , seek to the next and previous key, S scaling by typed factors, a track
# muted and played again and deleted and brought back by one Ctrl+Z from its name's menu, a section
# added from the ruler's menu, a track renamed from its name's menu, and Ctrl+S writing exactly the
# expected script (no trace of the mute), the renamed track's file built and the old one, which the
# user made, kept.
# Usage: bash timeline_gestures_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" gestures "velkra velkra-tracks"
screenshot=${3:-}

make_whiteout_data "$data"

ramp_script '# gestures' 'section 0:0 intro'
cp "$data/sync_post-3Awhiteout.track" "$tmp/whiteout.track"

start_xvfb 1280x720

# Besides the lane (lane_y, name_x, row_x from the helpers): the ruler, and the curve view, whose
# values 0.2 to 0.6 take the 61 pixels from y 504.5 up to y 443.5.
ruler_y=520

start_whiteout_timeline "$data"
# A click on the ruler at row 50 seeks between 1:0 and 2:0.
xdotool mousemove "$(row_x 50)" "$ruler_y" click 1
seen=$(wait_colour "102,0,0" 5)
check "the ruler seeks to row 50, where the track holds 0.4 (centre $seen)" [ "$seen" = "102,0,0" ]

# A rubber band over the lane from row 20 to row 80 takes the keys at 1:0 and 2:0.
mouse_drag "$(row_x 20)" $((lane_y - 6)) "$(row_x 80)" $((lane_y + 6))
# The key at 1:0 (0.4, y 474) dragged in the curve view 16 pixels right and 30 up: both keys
# 8 rows later and 30 x 0.4 / 61 = 0.1967 higher, kept to thousandths: 0.197.
mouse_drag "$(row_x 32)" 474 $(($(row_x 32) + 16)) 444
seen=$(wait_colour "152,0,0" 5)
check "the drag in the curve view plays at once: 0.597 at row 50 (centre $seen)" [ "$seen" = "152,0,0" ]
[ -n "$screenshot" ] && import -window root "$screenshot"
# . and , go to the chosen track's next key (2:1, 0.797) and back to the one before it (1:1, 0.597).
xdotool key period
seen=$(wait_colour "203,0,0" 5)
check ". goes to the next key (centre $seen)" [ "$seen" = "203,0,0" ]
xdotool key comma
seen=$(wait_colour "152,0,0" 5)
check ", goes to the key before (centre $seen)" [ "$seen" = "152,0,0" ]

# S with "2 0.5": time doubled around the playhead (row 40: the key there stays, 2:1 goes to 3:1),
# values halved around their mean 0.697: 0.647 and 0.747; 0.647 shows at once.
xdotool key s
sleep 0.5
xdotool type --delay 100 "2 0.5"
xdotool key Return
seen=$(wait_colour "165,0,0" 5)
check "S scales the selected keys by typed factors (centre $seen)" [ "$seen" = "165,0,0" ]

# The name's menu, opened where the name is: its items stand at fixed places below.
menu_item() {
    xdotool mousemove "$name_x" "$lane_y" click 3
    sleep 0.5
    xdotool mousemove 90 "$1" click 1
}
menu_delete=633
menu_mute=651
menu_item "$menu_mute"
seen=$(wait_colour "0,0,0" 5)
check "a muted track plays as one without keys (centre $seen)" [ "$seen" = "0,0,0" ]
menu_item "$menu_mute"
seen=$(wait_colour "165,0,0" 5)
check "muted again, it plays its keys (centre $seen)" [ "$seen" = "165,0,0" ]
menu_item "$menu_delete"
seen=$(wait_colour "0,0,0" 5)
check "a deleted track plays no keys (centre $seen)" [ "$seen" = "0,0,0" ]
xdotool key ctrl+z
seen=$(wait_colour "165,0,0" 5)
check "one Ctrl+Z brings the deleted track back (centre $seen)" [ "$seen" = "165,0,0" ]

# A section from the ruler's menu at row 96, and the track renamed from its name's menu.
xdotool mousemove "$(row_x 96)" "$ruler_y" click 3
sleep 0.5
xdotool type --delay 100 verse
xdotool key Return
sleep 0.5
xdotool mousemove "$name_x" "$lane_y" click 3
sleep 0.5
xdotool type --delay 100 post:glow
xdotool key Return
seen=$(wait_colour "0,0,0" 5)
check "the demo's track, renamed away, plays no keys (centre $seen)" [ "$seen" = "0,0,0" ]
xdotool key ctrl+s
sleep 1
cat >"$tmp/want.tracks" <<'TRACKS'
# gestures
section 0:0 intro
section 3:0 verse

track scene
0:0     0

track post:glow
0:0     0.2
1:1     0.647
3:1     0.747
8:0     0.2
TRACKS
check "Ctrl+S writes the band, the curve drag, the scale, the section and the rename, and no mute" \
    cmp "$data/demo.tracks" "$tmp/want.tracks" || diff "$tmp/want.tracks" "$data/demo.tracks"
mkdir -p "$tmp/built"
"$build/velkra-tracks" build "$tmp/want.tracks" --out "$tmp/built" >/dev/null
check "the renamed track's file is written" cmp -s "$data/sync_post-3Aglow.track" "$tmp/built/sync_post-3Aglow.track"
check "the old name's file, made before the session, stays as it was" \
    cmp -s "$data/sync_post-3Awhiteout.track" "$tmp/whiteout.track"

quit_edit_mode
finish
