#!/usr/bin/env bash
# The demo on Wayland: weston (its X11 backend, inside Xvfb, software rendering, the kiosk shell) on a
# 1024 x 768 output, which is not 16:9, and velkra made to use SDL's wayland driver. From the demo's
# own music and track files with stand-in shaders (the sky red, the tunnel green, the post effect
# passing the scene through): --start 30 shows the tunnel letterboxed into 1024 x 576 with black bars
# above and below, and a real Escape from the X server, through weston, ends it with status 0; edit
# mode opens its window there too. Usage: bash wayland_weston_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

program_test "$1" wayland
source_dir=$(cd "$2" && pwd)

need_tools Xvfb xdotool xdpyinfo import weston
[ -x "$velkra" ] || { echo "FAIL: build velkra first"; exit 1; }

export SDL_AUDIODRIVER=dummy

# The demo's music, script and track files; every shader a stand-in of one flat colour.
data=$tmp/data
mkdir -p "$data"
cp "$source_dir"/data/music.ogg "$source_dir"/data/demo.tracks "$source_dir"/data/sync_*.track "$data/"
precision='precision mediump float;'
for colour in "sky 0.0, 0.0, 1.0" "rays 1.0, 0.0, 0.0" "gaussxy 0.0, 0.0, 1.0" "tunnelpost 0.0, 1.0, 0.0" \
              "tunnel 1.0, 1.0, 1.0" "tunnel2 1.0, 1.0, 1.0" "cube 1.0, 1.0, 1.0"; do
    printf '%s\nvoid main() { gl_FragColor = vec4(%s, 1.0); }\n' "$precision" "${colour#* }" >"$data/${colour%% *}.frag"
done
for mesh in tunnel tunnel2 cube; do
    printf '%s\n' 'attribute vec3 a_pos;' 'uniform mat4 u_projection;' \
        'void main() { gl_Position = u_projection * vec4(a_pos, 1.0); }' >"$data/$mesh.vert"
done
printf '%s\n' "$precision" 'uniform sampler2D u_f1;' 'varying vec4 v_pos;' \
    'void main() { gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5); }' >"$data/post.frag"

start_xvfb 1024x768

# weston with a private runtime folder (it refuses one that others may enter) and no configuration
# of the machine's; its output is a window on the Xvfb screen, at its top left.
runtime=$tmp/runtime
mkdir -m 0700 "$runtime"
socket=velkra-test
(XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$tmp/config exec weston --backend=x11-backend.so --use-pixman \
    --shell=kiosk-shell.so --debug --socket=$socket --width=1024 --height=768 --no-config) >"$tmp/weston.log" 2>&1 &
cleanup_pids+=($!)
for i in $(seq 600); do
    [ -S "$runtime/$socket" ] && break
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "FAIL: weston did not start"; cat "$tmp/weston.log"; exit 1; }
# Key events from the X server go to the window under the pointer: weston's. The pointer rests in
# the top bar, clear of every pixel looked at, as edit mode shows the cursor.
xdotool mousemove 1000 20

# start_wayland ARGS...: velkra on weston from the data folder, stdout and stderr in $tmp.
start_wayland() {
    (cd "$data" && XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket SDL_VIDEODRIVER=wayland \
        exec "$velkra" "$@") >"$tmp/out" 2>"$tmp/err" &
    app_pid=$!
}

# first_scene X Y SECONDS: polls the screen's pixel, past the loading bar, until it shows a scene
# (the sky red or the tunnel green) while app_pid lives; prints what it saw last.
first_scene() {
    local seen="" i
    for i in $(seq $(($3 * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        seen=$(screen_colour "$1" "$2")
        [ "$seen" = "255,0,0" ] || [ "$seen" = "0,255,0" ] && break
        sleep 0.1
    done
    echo "$seen"
}

# The tunnel runs from bar 16 (22.1 s) to bar 24 (33.1 s): at 30 s it is the first scene shown.
start_wayland --start 30
seen=$(first_scene 512 384 120)
check "velkra --start 30 on weston shows the tunnel first (centre $seen)" [ "$seen" = "0,255,0" ] ||
    { cat "$tmp/out" "$tmp/err" "$tmp/weston.log"; }
# The 16:9 picture of a 1024 x 768 output is 1024 x 576, from row 96 to row 671.
import -window root -depth 8 "$tmp/shot.ppm"
shot_width=$(head -n 2 "$tmp/shot.ppm" | tail -n 1 | cut -d' ' -f1)
shot_header=$(head -n 3 "$tmp/shot.ppm" | wc -c)
# at X Y: the screenshot's pixel as "r,g,b".
at() {
    od -An -tu1 -j $((shot_header + ($2 * shot_width + $1) * 3)) -N3 "$tmp/shot.ppm" | awk '{print $1","$2","$3}'
}
misses=""
for spec in "512 95 0,0,0" "512 96 0,255,0" "0 300 0,255,0" "1023 600 0,255,0" "512 671 0,255,0" \
            "512 672 0,0,0" "0 0 0,0,0" "1023 767 0,0,0"; do
    read -r x y want <<<"$spec"
    got=$(at "$x" "$y")
    [ "$got" = "$want" ] || misses="$misses ($x,$y) is $got, not $want;"
done
check "the picture is letterboxed into 1024x576, black bars above and below:${misses:- all as expected}" [ -z "$misses" ]
xdotool keydown Escape
wait_exit 60
status=$?
xdotool keyup Escape
check "an Escape through weston ends velkra with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/out" "$tmp/err"
check "the banner names Wayland" [ "$(cat "$tmp/out")" = "$(printf 'velkra\nPlatform: Linux (Wayland)')" ] ||
    cat "$tmp/out"

# Edit mode: its own window (the kiosk shell fills the output with it), the scene through the
# pass-through post effect: the sky, red, at the start.
start_wayland --edit
seen=$(first_scene 512 384 120)
check "edit mode on weston shows its window (centre $seen)" [ "$seen" = "255,0,0" ] || cat "$tmp/out" "$tmp/err"
xdotool key Escape
wait_exit 60
status=$?
check "an Escape ends edit mode on weston with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/out" "$tmp/err"

finish
