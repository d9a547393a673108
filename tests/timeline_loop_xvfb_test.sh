#!/usr/bin/env bash
# The loop and the sections on the ruler in the real window, driven by real mouse and key events:
# a data folder whose post effect paints red from the track "post:whiteout", whose step keys give
# each stretch of the music its own colour. Checked: Shift+drag along the ruler from 2:0 to 4:0 sets
# the loop there and turns it on, and the music then plays between its ends and comes back to its
# start, never past its end; its end dragged on to 5:0 holds there (the music now reaches the key
# at 4:0:4 and no further), and the quit keeps that loop in demo.tracks.view. A click on a section's
# name goes to the section's start, a click on a bookmark's flag to its row; a section's name
# dragged moves the section. Over a lane's empty space the position under the pointer shows beside
# it.
# Usage: bash timeline_loop_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" loop "velkra velkra-tracks"
screenshot=${3:-}

make_whiteout_data "$data"

# Rows: 0.2 (51) up to 2:0 (row 64), 0.4 (102) to 3:0 (96), 0.8 (204) to 4:0 (128), 0 for four
# rows, 0.6 (153) from 4:0:4 to 5:0 (160), 1.0 (255) to 5:1 (168), then 0.2 again. The section
# "verse" at 5:0.
cat >"$data/demo.tracks" <<'TRACKS'
section 5:0 verse

track scene
0:0     0

track post:whiteout
0:0     0.2 step
2:0     0.4 step
3:0     0.8 step
4:0     0   step
4:0:4   0.6 step
5:0     1.0 step
5:1     0.2 step
TRACKS
build_tracks

start_xvfb 1280x720

# Besides the lane (lane_y, row_x from the helpers): the ruler, whose section names stand in its
# lower half and the bookmarks' flags in its upper.
ruler_y=520
name_y=526
flag_y=516

# colours SECONDS: the centre's colours while the music plays for SECONDS, each run of one colour
# once, in the order seen ("51,0,0 102,0,0 ...").
colours() {
    local until=$(($(date +%s) + $1)) seen last="" list=""
    while [ "$(date +%s)" -lt "$until" ]; do
        seen=$(screen_colour)
        if [ "$seen" != "$last" ]; then
            list="$list $seen"
            last=$seen
        fi
        sleep 0.05
    done
    echo "$list"
}

# after_first COLOUR LIST...: the list from COLOUR's first place on; nothing when it is not there.
after_first() {
    local want=$1 list
    shift
    list=" $* "
    case $list in *" $want "*) echo "$want ${list#*" $want "}" ;; esac
}

# strays START PAST INSIDE LIST...: the colours of LIST, from START's first place on, that are
# neither START nor one of INSIDE. PAST, the colour just past the loop's end, is let through where
# START follows it at once: the picture's clock runs on for up to one audio buffer (two rows) after
# the last samples handed to the device, and a frame drawn then shows the row after the loop.
strays() {
    local start=$1 past=$2 inside=$3 out="" i
    shift 3
    local -a list
    read -r -a list <<<"$(after_first "$start" "$@")"
    [ "${#list[@]}" -gt 0 ] || { echo " (never $start)"; return; }
    for i in "${!list[@]}"; do
        case " $start $inside " in *" ${list[$i]} "*) continue ;; esac
        [ "${list[$i]}" = "$past" ] && [ "${list[$((i + 1))]:-}" = "$start" ] && continue
        out="$out ${list[$i]}"
    done
    echo "$out"
}

start_whiteout_timeline "$data"

# A click on the name "verse", a little right of its mark (row 169, 0.2 there), goes to the
# section's start, row 160, where 1.0 shows.
verse_x=$(($(row_x 160) + 18))
xdotool mousemove "$verse_x" "$name_y" click 1
seen=$(wait_colour "255,0,0" 5)
check "a click on a section's name goes to its start (centre $seen)" [ "$seen" = "255,0,0" ]

# Ctrl+1 on 3:0 (row 96, three bars from the start), then Home: a click on the bookmark's flag,
# left of its row at the ruler's top, goes back to row 96 (where a seek to the pointer's row 94
# would show 0.4).
xdotool key Home shift+Right shift+Right shift+Right ctrl+1 Home
seen=$(wait_colour "51,0,0" 5)
check "Ctrl+1 on 3:0, then Home: row 0 (centre $seen)" [ "$seen" = "51,0,0" ]
xdotool mousemove $(($(row_x 96) - 5)) "$flag_y" click 1
seen=$(wait_colour "204,0,0" 5)
check "a click on the bookmark's flag goes to its row (centre $seen)" [ "$seen" = "204,0,0" ]

# Shift+drag along the ruler from 2:0 to 4:0: the loop, on.
xdotool keydown shift
mouse_drag "$(row_x 64)" "$ruler_y" "$(row_x 128)" "$ruler_y"
xdotool keyup shift
[ -n "$screenshot" ] && import -window root "$screenshot"
seen=$(screen_colour)
check "Shift+drag along the ruler does not seek (centre $seen)" [ "$seen" = "204,0,0" ]

# Played from the start: 0.2, then 0.4 and 0.8 over and over, never 0.6 (four rows past 4:0).
xdotool key Home space
played=$(colours 16)
looped=$(after_first "102,0,0" "$played")
check "the music reaches the loop [$played]" [ -n "$looped" ]
past=$(strays "102,0,0" "0,0,0" "204,0,0" "$played")
check "it plays between the loop's ends only (past them:$past) [$played]" [ -z "$past" ]
# 0.4 plays only within the loop: seen twice, the music came back to the loop's start.
check "and comes back to its start [$played]" [ "$(grep -o "102,0,0" <<<"$played" | wc -l)" -ge 2 ]

# Paused, the loop's end dragged from 4:0 to 5:0: the music now reaches 0.6, and comes back from
# there to the start, never reaching 1.0.
xdotool key space
mouse_drag "$(row_x 128)" "$ruler_y" "$(row_x 160)" "$ruler_y"
xdotool key space
played=$(colours 16)
check "the loop's end dragged to 5:0 holds: 0.6 plays, then the loop's start [$played]" \
    grep -q "153,0,0 .*102,0,0" <<<"$played"
past=$(strays "102,0,0" "255,0,0" "204,0,0 0,0,0 153,0,0" "$played")
check "and nothing past it (past it:$past) [$played]" [ -z "$past" ]

# The name "verse" dragged 16 pixels (8 rows) right: the section to 5:1; Ctrl+S writes it.
xdotool key space
mouse_drag "$verse_x" "$name_y" $((verse_x + 16)) "$name_y"
xdotool key ctrl+s
sleep 1
check "a section's name dragged moves the section" grep -qx 'section 5:1 verse' "$data/demo.tracks" ||
    cat "$data/demo.tracks"

# Over a lane's empty space the position under the pointer stands above and right of it: that
# corner differs from the bare lane's.
corner() { import -window root -depth 8 -crop "150x16+$(($2 + 12))+$(($3 - 22))" "$tmp/$1.ppm"; }
differs() { ! cmp -s "$1" "$2"; }
xdotool mousemove 640 200
sleep 1
corner bare "$(row_x 300)" "$lane_y"
xdotool mousemove "$(row_x 300)" "$lane_y"
sleep 1
corner readout "$(row_x 300)" "$lane_y"
check "over a lane's empty space the position stands beside the pointer" \
    differs "$tmp/bare.ppm" "$tmp/readout.ppm"

quit_edit_mode
# Rows 64 and 160 begin at the first single-precision times at or after 64 / 23.2 and 160 / 23.2.
view=$data/demo.tracks.view
check "the quit keeps the loop as dragged, on" \
    grep -qx 'loop 2.7586207389831543 6.896552085876465 on' "$view" || cat "$view"
finish
