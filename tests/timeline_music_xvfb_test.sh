#!/usr/bin/env bash
# The timeline's music and the room it leaves the picture, in the real window: music that is silent
# but for one click two seconds in shows its tallest waveform column at the x of that time; the
# picture, full-window before T, is letterboxed above the panel once it shows; dragging the
# splitter up makes the panel taller and the picture smaller; F1 shows the table of keys over it.
# Usage: bash timeline_music_xvfb_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" timeline-music velkra od awk
screenshot=${3:-}

make_edit_data "$data"
printf '%s\n' 'precision mediump float;' 'void main() { gl_FragColor = vec4(0.8, 0.0, 0.0, 1.0); }' >"$data/post.frag"
printf 'track scene\n0:0 0\n' >"$data/demo.tracks"

# Twenty seconds of silence at 22050 Hz with a 5 ms square click at exactly 2 s.
sox -n -r 22050 -c 1 -b 16 "$tmp/before.wav" trim 0 2 &&
    sox -n -r 22050 -c 1 -b 16 "$tmp/click.wav" synth 0.005 square 1000 vol 0.6 &&
    sox -n -r 22050 -c 1 -b 16 "$tmp/after.wav" trim 0 18 &&
    sox "$tmp/before.wav" "$tmp/click.wav" "$tmp/after.wav" "$tmp/music.wav" &&
    oggenc -Q -o "$data/music.ogg" "$tmp/music.wav" || { echo "FAIL: could not make the music"; exit 1; }

start_xvfb 1280x720

(cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720) >"$tmp/out" 2>"$tmp/err" &
app_pid=$!

red="204,0,0"
is_colour() { [ "$(screen_colour "$1" "$2")" = "$3" ]; }
# column_near X: the tallest column read last (column, height) is a real one within 3 pixels of X.
column_near() { [ "${height:-0}" -ge 10 ] && [ "${column:-0}" -ge $(($1 - 3)) ] && [ "${column:-0}" -le $(($1 + 3)) ]; }
seen=$(wait_colour "$red" 60)
check "the picture shows (centre $seen)" [ "$seen" = "$red" ]
check "before T it fills the window: a pixel near the bottom is the picture's" [ "$(screen_colour 640 700)" = "$red" ]
xdotool key space
sleep 0.5
xdotool key h t
sleep 1.5

# The panel at 1280 x 720 (its default height, 45%): the picture is 693 x 390 at x 293, above the
# splitter at y 390.
check "with the timeline the picture sits above it: (640, 200) is the picture" [ "$(screen_colour 640 200)" = "$red" ]
check "left of the picture is a black bar" [ "$(screen_colour 200 200)" = "0,0,0" ]
ends_at_390() { is_colour 640 385 "$red" && ! is_colour 640 500 "$red"; }
check "the picture ends at y 390: (640, 385) is the picture, (640, 500) the panel" ends_at_390
[ -n "$screenshot" ] && import -window root "$screenshot"

# The waveform lies between the ruler and the lanes: count, in each pixel column of a band around
# it, the pixels of the waveform's colour (90, 170, 220). The click's column is the tallest.
# The lanes start at x 8 + 230 (padding and names); the view starts 8 rows before 0 at 2 pixels a
# row, and 2 s is row 46.4: x = 238 + (46.4 + 8) * 2 = 346.8.
# tallest_column TOP HEIGHT: of the band of the lanes' width from y TOP down, "x pixels".
tallest_column() {
    import -window root -depth 8 -crop "1034x$2+238+$1" "$tmp/band.ppm" 2>/dev/null || { echo none; return; }
    od -An -v -tu1 -j "$(($(head -n 3 "$tmp/band.ppm" | wc -c)))" "$tmp/band.ppm" | tr -s ' ' '\n' | grep -v '^$' |
        awk -v w=1034 'NR % 3 == 1 { r = $1 } NR % 3 == 2 { g = $1 }
            NR % 3 == 0 { p = (NR / 3 - 1) % w; if (r == 90 && g == 170 && $1 == 220) n[p]++ }
            END { best = -1; for (p in n) if (n[p] > n[best] || best < 0) best = p; print best + 238, n[best] }'
}
read -r column height <<<"$(tallest_column 480 140)"
check "the tallest waveform column ($column, $height pixels high) sits at the click's x, 347, within 3 pixels" \
    column_near 347

# The splitter (y 390 to 396) dragged up to y 250: the panel takes 720 - 253 = 467 pixels, the
# picture fits into the 247 above: 439 x 247 at x 420.
drag_splitter() {
    xdotool mousemove 640 393
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for y in 360 320 280 250; do
        xdotool mousemove 640 "$y"
        sleep 0.3
    done
    xdotool mouseup 1
    sleep 1
}
drag_splitter
# Made again when the window did not take it, as a loaded machine can drop the press.
for i in $(seq 50); do is_colour 640 300 "$red" || break; sleep 0.1; done
is_colour 640 300 "$red" && drag_splitter
check "after the drag (640, 300) is panel, no longer picture" [ "$(screen_colour 640 300)" != "$red" ]
check "the picture is smaller: (640, 120) is still in it" [ "$(screen_colour 640 120)" = "$red" ]
left_edge_at_420() { is_colour 425 120 "$red" && is_colour 415 120 "0,0,0"; }
check "and its left edge moved to x 420: (425, 120) picture, (415, 120) bar" left_edge_at_420
# The waveform moved up with the panel's top, by 143 pixels.
read -r column height <<<"$(tallest_column 380 120)"
check "the waveform keeps its x ($column, $height pixels)" column_near 347

xdotool key F1
sleep 1
check "F1 shows the table of keys over the picture" [ "$(screen_colour 640 120)" != "$red" ]
xdotool key F1
sleep 1
check "F1 again hides it" [ "$(screen_colour 640 120)" = "$red" ]

quit_edit_mode
finish
