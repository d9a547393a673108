#!/usr/bin/env bash
# The whole demo on a real X server (Xvfb on a free display, no TCP): from a test data folder
# (short music made with sox and oggenc, stand-in shaders that paint the sky scene red), it shows
# the scene through the post effect, plays to the end of the music and exits 0 on its own, and an
# Escape key-down ends it early with 0. Usage: bash velkra_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" play velkra

# make_data DIR SECONDS: a data folder with SECONDS of stereo music and every shader the demo loads.
make_data() {
    local dir=$1 seconds=$2
    mkdir -p "$dir"
    make_music "$dir/music.ogg" 44100 2 "$seconds" sine 220 sine 330 || return 1
    local precision='precision mediump float;'
    local colour
    for colour in "sky 0.0, 0.0, 1.0" "rays 1.0, 0.0, 0.0" "gaussxy 0.0, 0.0, 1.0" "tunnelpost 0.0, 1.0, 0.0" \
                  "tunnel 1.0, 1.0, 1.0" "tunnel2 1.0, 1.0, 1.0" "cube 1.0, 1.0, 1.0"; do
        printf '%s\nvoid main() { gl_FragColor = vec4(%s, 1.0); }\n' "$precision" "${colour#* }" \
            >"$dir/${colour%% *}.frag"
    done
    local mesh
    for mesh in tunnel tunnel2 cube; do
        printf '%s\n' 'attribute vec3 a_pos;' 'uniform mat4 u_projection;' \
            'void main() { gl_Position = u_projection * vec4(a_pos, 1.0); }' >"$dir/$mesh.vert"
    done
    printf '%s\n' "$precision" 'uniform sampler2D u_f1;' 'varying vec4 v_pos;' \
        'void main() { gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5); }' >"$dir/post.frag"
}

# start_velkra DIR: the demo in the background from its data folder, output in $tmp/velkra.out and
# $tmp/velkra.err.
start_velkra() {
    # Standard error apart: the stand-in shaders and the missing track files draw authoring warnings.
    (cd "$1" && SDL_AUDIODRIVER=dummy exec "$velkra") >"$tmp/velkra.out" 2>"$tmp/velkra.err" &
    app_pid=$!
}

banner=$(printf 'velkra\nPlatform: Linux (X11)')

make_data "$tmp/short" 3 || { echo "FAIL: could not make the test data"; exit 1; }
make_data "$tmp/long" 120 || { echo "FAIL: could not make the test data"; exit 1; }
start_xvfb 1280x720

# To the end of the music: 3 s of playing after start-up; the generous limit covers a loaded machine.
# The time counts from the window's appearance, so that a slow start cannot make up for music
# played too short.
start_velkra "$tmp/short"
shown=$(window_shown_ns)
check "velkra shows its window" [ -n "$shown" ]
wait_exit 180
status=$?
took=$((($(date +%s%N) - ${shown:-$(date +%s%N)}) / 1000000))
check "velkra plays 3 s of music to the end and exits 0 on its own (got $status)" [ "$status" -eq 0 ]
check "velkra ran for the music's length at least after its window appeared (${took} ms)" [ "$took" -ge 3000 ]
check "velkra prints the banner and nothing else" [ "$(cat "$tmp/velkra.out")" = "$banner" ] || cat "$tmp/velkra.out"

# Escape while the scene shows: the long music would play for two minutes.
start_velkra "$tmp/long"
seen=""
for i in $(seq 1200); do
    kill -0 "$app_pid" 2>/dev/null || break
    if xdotool search --onlyvisible --name '^velkra$' >/dev/null 2>&1; then
        seen=$(screen_colour)
        [ "$seen" = "255,0,0" ] && break
    fi
    sleep 0.1
done
check "the sky scene shows through the post effect (centre $seen)" [ "$seen" = "255,0,0" ]
xdotool key Escape
wait_exit 60
status=$?
check "an Escape ends velkra with status 0 long before the music ends (got $status)" [ "$status" -eq 0 ] || cat "$tmp/velkra.out"
check "velkra quit by Escape prints the banner and nothing else" [ "$(cat "$tmp/velkra.out")" = "$banner" ] ||
    cat "$tmp/velkra.out"

finish
