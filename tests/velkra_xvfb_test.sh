#!/usr/bin/env bash
# The whole demo on a real X server (Xvfb on a free display, no TCP): from a test data folder
# (short music made with sox and oggenc, stand-in shaders that paint the sky scene red), it shows
# the scene through the post effect, plays to the end of the music and exits 0 on its own, and an
# Escape key-down ends it early with 0. Usage: bash velkra_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
velkra=$build/velkra
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-play-XXXXXX")

xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; return 1; fi
}

for tool in Xvfb xdotool xdpyinfo import sox oggenc; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/deps.sh test)"; exit 1; }
done
[ -x "$velkra" ] || { echo "FAIL: build velkra first"; exit 1; }

# make_data DIR SECONDS: a data folder with SECONDS of stereo music and every shader the demo loads.
make_data() {
    local dir=$1 seconds=$2
    mkdir -p "$dir"
    sox -n -r 44100 -c 2 -b 16 "$tmp/music.wav" synth "$seconds" sine 220 sine 330 vol 0.5 || return 1
    oggenc -Q -o "$dir/music.ogg" "$tmp/music.wav" || return 1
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

# Starts Xvfb with one screen of the given size on a display number it picks itself.
start_xvfb() {
    local fifo=$tmp/displayfd
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fifo" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    local i
    for i in $(seq 300); do
        [ -s "$fifo" ] && break
        sleep 0.1
    done
    [ -s "$fifo" ] || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
    export DISPLAY=:$(tr -d '[:space:]' <"$fifo")
    for i in $(seq 300); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "FAIL: Xvfb on $DISPLAY does not answer"
    exit 1
}

# start_velkra DIR: the demo in the background from its data folder, output in $tmp/velkra.out and
# $tmp/velkra.err.
start_velkra() {
    # Standard error apart: the stand-in shaders and the missing track files draw authoring warnings.
    (cd "$1" && SDL_AUDIODRIVER=dummy exec "$velkra") >"$tmp/velkra.out" 2>"$tmp/velkra.err" &
    app_pid=$!
}

# wait_exit SECONDS: the exit status of app_pid, or 124 after killing it when it outlives SECONDS.
wait_exit() {
    local i status
    for i in $(seq $(($1 * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=""
        return 124
    fi
    wait "$app_pid"
    status=$?
    app_pid=""
    return $status
}

# centre_colour: the screen's centre pixel as "r,g,b" (8 bits each).
centre_colour() {
    import -window root -depth 8 -crop 1x1+640+360 "$tmp/centre.ppm" 2>/dev/null || { echo none; return; }
    od -An -tu1 -j "$(($(head -n 3 "$tmp/centre.ppm" | wc -c)))" -N3 "$tmp/centre.ppm" | awk '{print $1","$2","$3}'
}

# In a sanitizer build: libdbus, which SDL brings up on X11, keeps a buffer to the process's end.
printf 'leak:libdbus-1.so\n' >"$tmp/lsan.supp"
export LSAN_OPTIONS="suppressions=$tmp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

banner=$(printf 'velkra\nPlatform: Linux (SDL2, EGL)')

make_data "$tmp/short" 3 || { echo "FAIL: could not make the test data"; exit 1; }
make_data "$tmp/long" 120 || { echo "FAIL: could not make the test data"; exit 1; }
start_xvfb 1280x720

# To the end of the music: 3 s of playing after start-up; the generous limit covers a loaded machine.
began=$(date +%s%N)
start_velkra "$tmp/short"
wait_exit 180
status=$?
took=$((($(date +%s%N) - began) / 1000000))
check "velkra plays 3 s of music to the end and exits 0 on its own (got $status)" [ "$status" -eq 0 ]
check "velkra ran for the music's length at least (${took} ms)" [ "$took" -ge 3000 ]
check "velkra prints the banner and nothing else" [ "$(cat "$tmp/velkra.out")" = "$banner" ] || cat "$tmp/velkra.out"

# Escape while the scene shows: the long music would play for two minutes.
start_velkra "$tmp/long"
seen=""
for i in $(seq 1200); do
    kill -0 "$app_pid" 2>/dev/null || break
    if xdotool search --onlyvisible --name '^velkra$' >/dev/null 2>&1; then
        seen=$(centre_colour)
        [ "$seen" = "255,0,0" ] && break
    fi
    sleep 0.1
done
check "the sky scene shows through the post effect (centre $seen)" [ "$seen" = "255,0,0" ]
xdotool key Escape
wait_exit 60
status=$?
check "an Escape ends velkra with status 0 long before the music ends (got $status)" [ "$status" -eq 0 ]
check "velkra quit by Escape prints the banner and nothing else" [ "$(cat "$tmp/velkra.out")" = "$banner" ] ||
    cat "$tmp/velkra.out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
