#!/usr/bin/env bash
# Edit mode as a demo maker uses it, on a real X server with real key events: a data folder whose
# post effect paints red from the track "post:whiteout" and green from the time (0 before 10 s,
# half from 10 s, full from 20 s). Checked: --start in seconds and in bars, a script edit on screen
# with the track files rewritten as velkra-tracks builds them (only the changed one), a track that
# loses every key back to its neutral value, a bad script, a fragment and a vertex shader that do not
# compile (two at once both told) and a deleted shader shown but never fatal, Space pausing the music
# (SDL's disk driver writes silence), Escape, and the command line's errors.
# Usage: bash edit_mode_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" edit "velkra velkra-tracks"

make_edit_data "$data"
# Ten minutes of music instead of two: the edits below must end, with the music still playing,
# before Space is pressed, however long a loaded machine takes for them.
make_music "$data/music.ogg" 22050 1 600 sine 300-900 || { echo "FAIL: could not make the music"; exit 1; }
precision='precision mediump float;'
# post_shader BLUE: the post effect; BLUE tells one version of the file from another.
post_shader() {
    printf '%s\n' "$precision" 'uniform float u_time;' 'uniform float u_post_whiteout;' \
        'void main() {' \
        '  float band = step(10.0, u_time) * 0.5 + step(20.0, u_time) * 0.5;' \
        "  gl_FragColor = vec4(u_post_whiteout, band, $1, 1.0);" '}'
}
post_shader 0.0 >"$data/post.frag"
# script RED: the choreography; saved through a temporary file and a rename, as editors do.
script() {
    printf '%s\n' 'section 0:0 intro' 'section 16:0 drop' 'track scene' '0:0 0' 'track post:whiteout' "0:0 $1" \
        >"$data/.demo.tracks.tmp"
    mv "$data/.demo.tracks.tmp" "$data/demo.tracks"
}
script 0
build_tracks

start_xvfb 1280x720

# start_edit ARGS...: velkra in edit mode from the data folder, stdout and stderr in $tmp.
start_edit() {
    (cd "$data" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/stream.raw" SDL_DISKAUDIODELAY=20 \
        exec "$velkra" "$@") >"$tmp/out" 2>"$tmp/err" &
    app_pid=$!
}


# stop_edit: Escape, and the status velkra ended with.
stop_edit() {
    xdotool key Escape
    wait_exit 60
}

# The start position, in seconds and as a bar: bar 16 is row 512, 22.07 s; bar 8 is 11.03 s.
for start in "22.0689655 0,255,0" "16:0 0,255,0" "8:0 0,128,0" "- 0,0,0"; do
    position=${start% *}
    want=${start#* }
    if [ "$position" = - ]; then start_edit --edit; else start_edit --edit --start "$position"; fi
    seen=$(wait_colour "$want" 60)
    check "--start $position shows the picture of that time (centre $seen, want $want)" [ "$seen" = "$want" ]
    stop_edit
    status=$?
    check "Escape ends edit mode with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/err"
done

# From 25 s on the time band stays full green: 575 s of music for the edits below (a loaded machine
# has needed more than 95 s for them); at the end the music would hold still, and Space play nothing.
start_edit --edit --start 25
seen=$(wait_colour "0,255,0" 60)
check "edit mode shows the script's picture (centre $seen)" [ "$seen" = "0,255,0" ]

# A script edit: on screen, and the track files are what velkra-tracks builds. A generous deadline:
# how fast it shows is the startup bench's to measure, not a loaded machine's to fail.
script 1
seen=$(wait_colour "255,255,0" 10)
check "a script edit is on screen (centre $seen)" [ "$seen" = "255,255,0" ]
mkdir -p "$tmp/built"
"$build/velkra-tracks" build "$data/demo.tracks" --out "$tmp/built" >/dev/null
same=yes
for f in "$tmp/built"/sync_*.track; do
    cmp -s "$f" "$data/$(basename "$f")" || same=no
done
check "the track files equal velkra-tracks build of the new script" [ "$same" = yes ]
for i in $(seq 100); do grep -q 'demo.tracks: 2 tracks, 2 keys, 1 file written' "$tmp/err" && break; sleep 0.1; done
check "stderr says what the reload wrote: only the track that changed" \
    grep -q 'demo.tracks: 2 tracks, 2 keys, 1 file written' "$tmp/err"

# A track that loses every key plays its neutral value again, 0: the red goes.
printf '%s\n' 'section 0:0 intro' 'track scene' '0:0 0' 'track post:whiteout' >"$data/.demo.tracks.tmp"
mv "$data/.demo.tracks.tmp" "$data/demo.tracks"
seen=$(wait_colour "0,255,0" 10)
check "a track emptied of keys goes back to its neutral value (centre $seen)" [ "$seen" = "0,255,0" ]
script 1
seen=$(wait_colour "255,255,0" 10)
check "and its keys come back with the script (centre $seen)" [ "$seen" = "255,255,0" ]

# Mistakes: shown on stderr, never fatal, the picture as it was.
printf 'trak scene\n' >"$data/demo.tracks"
sleep 1
check "a script with an error is reported with its line" grep -q 'demo.tracks:1:' "$tmp/err"
printf 'void main() { this is not GLSL }\n' >"$data/post.frag"
sleep 1
check "a shader that does not compile is reported with its file" grep -q 'post.frag: does not compile' "$tmp/err"
check "and with the line at fault" grep -q '^   1 | void main() { this is not GLSL }$' "$tmp/err"
rm "$data/post.frag"
sleep 1
check "a deleted shader is reported" grep -q 'Failed to open file post.frag' "$tmp/err"
check "velkra still runs after three bad edits" kill -0 "$app_pid"
seen=$(screen_colour)
check "the picture is unchanged (centre $seen)" [ "$seen" = "255,255,0" ]
# Putting things right brings the new picture.
post_shader 1.0 >"$data/post.frag"
script 0
seen=$(wait_colour "0,255,255" 10)
check "the restored files show their picture (centre $seen)" [ "$seen" = "0,255,255" ]
# A vertex shader is rebuilt as well: one that does not compile is reported with its file, and the
# fixed one builds again.
cp "$data/cube.vert" "$tmp/cube.vert"
printf 'void main() { this is not GLSL either }\n' >"$data/cube.vert"
for i in $(seq 100); do grep -q 'cube.vert: does not compile' "$tmp/err" && break; sleep 0.1; done
check "a vertex shader that does not compile is reported with its file" grep -q 'cube.vert: does not compile' "$tmp/err"
rebuilt=$(grep -c 'shaders rebuilt' "$tmp/err")
cp "$tmp/cube.vert" "$data/cube.vert"
for i in $(seq 100); do [ "$(grep -c 'shaders rebuilt' "$tmp/err")" -gt "$rebuilt" ] && break; sleep 0.1; done
check "and the fixed one is built again" [ "$(grep -c 'shaders rebuilt' "$tmp/err")" -gt "$rebuilt" ]
# Two broken shaders are both reported, not the second only once the first is fixed.
cp "$data/sky.frag" "$tmp/sky.frag"
cp "$data/tunnel.frag" "$tmp/tunnel.frag"
printf 'void main() { sky is not GLSL }\n' >"$data/sky.frag"
printf 'void main() { tunnel is not GLSL }\n' >"$data/tunnel.frag"
for i in $(seq 100); do grep -q 'tunnel.frag: does not compile' "$tmp/err" && grep -q 'sky.frag: does not compile' "$tmp/err" && break; sleep 0.1; done
check "two shaders that do not compile are both reported" grep -q 'tunnel.frag: does not compile' "$tmp/err" &&
    check "the other one too" grep -q 'sky.frag: does not compile' "$tmp/err"
rebuilt=$(grep -c 'shaders rebuilt' "$tmp/err")
cp "$tmp/sky.frag" "$data/sky.frag"
cp "$tmp/tunnel.frag" "$data/tunnel.frag"
for i in $(seq 100); do [ "$(grep -c 'shaders rebuilt' "$tmp/err")" -gt "$rebuilt" ] && break; sleep 0.1; done
check "and once both are fixed they build again" [ "$(grep -c 'shaders rebuilt' "$tmp/err")" -gt "$rebuilt" ]

# The music: a file that does not decode is reported and the old music plays on; a new one is
# decoded again and plays on at the same time (the picture keeps its time band).
cp "$data/music.ogg" "$tmp/music.ogg"
head -c 3000 "$tmp/music.ogg" >"$data/.music.tmp" && mv "$data/.music.tmp" "$data/music.ogg"
sleep 1
check "music that does not decode is reported" grep -q 'Failed to load music music.ogg' "$tmp/err"
check "velkra still runs after it" kill -0 "$app_pid"
cp "$tmp/music.ogg" "$data/.music.tmp" && mv "$data/.music.tmp" "$data/music.ogg"
for i in $(seq 50); do grep -q 'music.ogg decoded again' "$tmp/err" && break; sleep 0.1; done
check "a new music.ogg is decoded again" grep -q 'music.ogg decoded again' "$tmp/err"
seen=$(wait_colour "0,255,255" 5)
check "and the picture keeps its time (centre $seen)" [ "$seen" = "0,255,255" ]

# Space pauses the music: the disk driver then writes silence; Space again plays on.
# sound_after KEY WANT: presses KEY, then listens one second at a time, for up to ten (a loaded
# machine may take a while to see the key), until the device receives silence (WANT=silent) or
# sound (WANT=sound); prints how many non-zero hex digits the last second brought.
sound_after() {
    local size count=0
    xdotool key "$1"
    for _ in $(seq 10); do
        size=$(stat -c %s "$tmp/stream.raw")
        sleep 1
        count=$(tail -c +$((size + 1)) "$tmp/stream.raw" | od -An -v -tx1 | tr -d ' 0\n' | wc -c)
        { [ "$2" = silent ] && [ "$count" -eq 0 ]; } || { [ "$2" = sound ] && [ "$count" -gt 0 ]; } && break
    done
    echo "$count"
}
silent=$(sound_after space silent)
check "while paused the device gets silence ($silent non-zero digits)" [ "$silent" -eq 0 ]
sound=$(sound_after space sound)
check "after Space again the music plays on" [ "$sound" -gt 0 ]
stop_edit
status=$?
check "edit mode ends with 0 after all that (got $status)" [ "$status" -eq 0 ]
check "edit mode keeps the banner on stdout and nothing else" \
    [ "$(cat "$tmp/out")" = "$(printf 'velkra\nPlatform: Linux (X11)')" ]

# The command line's errors: status 2, one line naming the fault, then the usage.
"$velkra" --bogus >"$tmp/out" 2>"$tmp/err"
status=$?
check "an unknown option ends with status 2 (got $status)" [ "$status" -eq 2 ]
check "the first line names it" [ "$(head -n 1 "$tmp/err")" = "velkra: unknown option '--bogus'" ]
check "then the usage" grep -q '^usage: velkra' "$tmp/err"
"$velkra" --start soon >/dev/null 2>"$tmp/err"
status=$?
check "a bad position ends with status 2 (got $status)" [ "$status" -eq 2 ]
"$velkra" --help >"$tmp/out" 2>&1
status=$?
check "--help prints the usage on stdout with status 0 (got $status)" [ "$status" -eq 0 ]
check "--help starts with the usage line" grep -q '^usage: velkra' "$tmp/out"

finish
