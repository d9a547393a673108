# Shared by the shell tests, sourced: check/pass/fail counting and the summary that sets the exit
# status, a temporary folder removed at exit, and an Xvfb on a free display plus the program under
# test, both ended at exit even when the script stops half-way.
# shellcheck shell=bash

passed=0
failed=0

pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# check DESCRIPTION COMMAND...: passes when the command succeeds; returns the failure too, so that
# "check ... || show the log" prints the evidence only when it is needed.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; return 1; fi
}

# The last line of a test script: the counts, and an exit status that says whether all passed. A
# script that counted nothing has not tested anything, which is a failure too.
finish() {
    echo "$passed passed, $failed failed"
    if [ $((passed + failed)) -eq 0 ]; then
        echo "FAIL: no check ran"
        exit 1
    fi
    [ "$failed" -eq 0 ]
    exit
}

# Everything below is ended or removed at exit: the program under test (app_pid), the X server
# (xvfb_pid), any other background job whose pid a script appends to cleanup_pids, and the
# temporary folder made by make_tmp.
tmp=""
app_pid=""
xvfb_pid=""
cleanup_pids=()

cleanup() {
    local pid
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    for pid in "${cleanup_pids[@]}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    # A job signalled while it was still starting can miss the signal (the shell it was forked from
    # takes it, and the job's program then runs on): what has not ended after a moment is killed
    # outright, so that the wait below never hangs.
    if [ "${#cleanup_pids[@]}" -gt 0 ]; then
        sleep 0.2
        for pid in "${cleanup_pids[@]}"; do
            [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
        done
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    [ -n "$tmp" ] && rm -rf "$tmp"
    return 0
}
trap cleanup EXIT

# make_tmp NAME: sets tmp to a fresh folder named after the test.
make_tmp() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-$1-XXXXXX")
}

# need_tools TOOL...: stops the script when one of them is not installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/deps.sh test)"; exit 1; }
    done
}

# start_xvfb WIDTHxHEIGHT: Xvfb with one screen of that size on a display number it picks itself
# (no TCP), DISPLAY pointed at it once it answers. Needs tmp. -noreset: by default the server
# starts over each time its last client leaves, and a program started in that moment (the next
# velkra of a test, right after one has quit) finds no display to open.
start_xvfb() {
    local fifo=$tmp/displayfd
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fifo" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    local i
    for i in $(seq 300); do
        [ -s "$fifo" ] && break
        sleep 0.1
    done
    [ -s "$fifo" ] || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
    DISPLAY=:$(tr -d '[:space:]' <"$fifo")
    export DISPLAY
    for i in $(seq 300); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "FAIL: Xvfb on $DISPLAY does not answer"
    exit 1
}

# make_music OGG RATE CHANNELS SECONDS GENERATOR...: an Ogg Vorbis file of sox's synth (one
# generator per channel) at half level, through oggenc; fails when a tool does. Needs tmp.
make_music() {
    local ogg=$1 rate=$2 channels=$3 seconds=$4
    shift 4
    sox -n -r "$rate" -c "$channels" -b 16 "$tmp/make_music.wav" synth "$seconds" "$@" vol 0.5 &&
        oggenc -Q -o "$ogg" "$tmp/make_music.wav" && rm -f "$tmp/make_music.wav"
}

# window_shown_ns [SECONDS]: waits until the velkra window is visible (default up to 180 s) while
# app_pid lives, and prints the time it was seen (date +%s%N); prints nothing when it never was.
window_shown_ns() {
    local i
    for i in $(seq $((${1:-180} * 10))); do
        kill -0 "$app_pid" 2>/dev/null || return 0
        if xdotool search --onlyvisible --name '^velkra$' >/dev/null 2>&1; then
            date +%s%N
            return 0
        fi
        sleep 0.1
    done
}

# screen_colour [X Y]: the pixel of the X screen at (X, Y), the centre of a 1280 x 720 screen when
# not given, as "r,g,b" (8 bits each); "none" when the screen cannot be read. Needs tmp.
screen_colour() {
    local x=${1:-640} y=${2:-360}
    import -window root -depth 8 -crop "1x1+$x+$y" "$tmp/pixel.ppm" 2>/dev/null || { echo none; return; }
    od -An -tu1 -j "$(($(head -n 3 "$tmp/pixel.ppm" | wc -c)))" -N3 "$tmp/pixel.ppm" | awk '{print $1","$2","$3}'
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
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

# wait_colour WANT SECONDS: polls the screen's centre until it shows WANT, once app_pid's window
# ("velkra") is up, as the bare screen is black too; prints what it saw last.
wait_colour() {
    local want=$1 seconds=$2 seen="" i
    for i in $(seq $((seconds * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        xdotool search --onlyvisible --name '^velkra$' >/dev/null 2>&1 || { sleep 0.1; continue; }
        seen=$(screen_colour 640 360)
        [ "$seen" = "$want" ] && break
        sleep 0.1
    done
    echo "$seen"
}

# key_shows KEY WANT SECONDS DESCRIPTION: presses KEY, then checks that the centre comes to show
# WANT within SECONDS (the description gets what it saw last).
key_shows() {
    local seen
    xdotool key "$1"
    seen=$(wait_colour "$2" "$3")
    check "$4 (centre $seen)" [ "$seen" = "$2" ]
}

# mouse_drag X0 Y0 X1 Y1: the left button pressed at (X0, Y0), moved to (X1, Y1) in four steps
# as a hand moves, released.
mouse_drag() {
    local step
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1 2 3 4; do
        xdotool mousemove $(($1 + ($3 - $1) * step / 4)) $(($2 + ($4 - $2) * step / 4))
        sleep 0.3
    done
    xdotool mouseup 1
    sleep 0.5
}

# make_edit_data DIR: a data folder for edit mode: two minutes of music and every shader the demo
# loads, each drawing black; post.frag is the caller's. Needs tmp, sox and oggenc.
make_edit_data() {
    local data=$1 name mesh
    mkdir -p "$data"
    make_music "$data/music.ogg" 22050 1 120 sine 300-900 || { echo "FAIL: could not make the music"; exit 1; }
    for name in sky rays gaussxy tunnelpost tunnel tunnel2 cube; do
        printf '%s\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }\n' 'precision mediump float;' \
            >"$data/$name.frag"
    done
    for mesh in tunnel tunnel2 cube; do
        printf '%s\n' 'attribute vec3 a_pos;' 'uniform mat4 u_projection;' \
            'void main() { gl_Position = u_projection * vec4(a_pos, 1.0); }' >"$data/$mesh.vert"
    done
}

# make_whiteout_data DIR: make_edit_data's folder whose post effect paints red from the track
# "post:whiteout" and nothing else, so that the picture shows that track's value.
make_whiteout_data() {
    make_edit_data "$1"
    printf '%s\n' 'precision mediump float;' 'uniform float u_post_whiteout;' \
        'void main() { gl_FragColor = vec4(u_post_whiteout, 0.0, 0.0, 1.0); }' >"$1/post.frag"
}

# Where the timeline draws at 1280x720, two pixels a row from 8 rows before row 0: the lane of the
# script's second track (post:whiteout in the timeline tests) and its name.
lane_y=625
name_x=60
row_x() { echo $((254 + 2 * $1)); }

# start_whiteout_timeline DATA: $velkra --edit on a make_whiteout_data folder at 1280x720 from 2 s,
# silent (its output in $tmp/out and $tmp/err); checks that the first picture shows post:whiteout
# at 0.2, then pauses, shows the timeline and clicks the track's name so that its curve shows.
start_whiteout_timeline() {
    local seen
    (cd "$1" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720 --start 2) \
        >"$tmp/out" 2>"$tmp/err" &
    app_pid=$!
    seen=$(wait_colour "51,0,0" 60)
    check "the script's picture shows (centre $seen)" [ "$seen" = "51,0,0" ]
    xdotool key space t
    sleep 1
    xdotool mousemove "$name_x" "$lane_y" click 1
    sleep 0.5
}

# tracks_match: the track files in $data are what velkra-tracks ($build) builds from its script.
tracks_match() {
    rm -rf "$tmp/built"
    mkdir -p "$tmp/built"
    "$build/velkra-tracks" build "$data/demo.tracks" --out "$tmp/built" >/dev/null || return 1
    local f
    for f in "$tmp/built"/sync_*.track; do
        cmp -s "$f" "$data/$(basename "$f")" || return 1
    done
}

# demo_paths BUILD_DIR SOURCE_DIR: what the tests of the demo's own data start from: build and src
# as absolute paths, data the demo's data folder, capture the capture program.
# shellcheck disable=SC2034 # set for the caller
demo_paths() {
    build=$(realpath "$1")
    src=$(realpath "$2")
    data="$src/data"
    capture="$build/velkra-capture"
}

# program_test BUILD_DIR NAME: build (the build folder, absolute), velkra, tmp (make_tmp NAME) and
# data ($tmp/data, not made yet).
program_test() {
    build=$(cd "$1" && pwd)
    velkra=$build/velkra
    make_tmp "$2"
    data=$tmp/data
}

# window_test BUILD_DIR NAME PROGRAMS [TOOL...]: what every test of velkra's window starts with:
# program_test's names, the tools that drive and read an X screen and make music with the test's
# own TOOLs, and PROGRAMS ("velkra" or "velkra velkra-tracks") built; the script stops when one is
# missing.
window_test() {
    program_test "$1" "$2"
    local programs=$3 program
    shift 3
    need_tools Xvfb xdotool xdpyinfo import sox oggenc "$@"
    for program in $programs; do
        [ -x "$build/$program" ] || { echo "FAIL: build ${programs// / and } first"; exit 1; }
    done
}

# build_tracks: the track files of $data/demo.tracks, by velkra-tracks ($build); the script stops
# when it fails.
build_tracks() {
    "$build/velkra-tracks" build "$data/demo.tracks" >/dev/null || { echo "FAIL: velkra-tracks build"; exit 1; }
}

# ramp_script [LINE...]: $data/demo.tracks as the timeline tests' ramp, after the LINEs given (a
# comment, a section): the scene at 0, post:whiteout at 0.2 rising to 0.6 over two bars and back
# to 0.2 at 8:0; then its track files.
ramp_script() {
    {
        [ $# -gt 0 ] && printf '%s\n' "$@" ''
        printf '%s\n' 'track scene' '0:0     0' '' 'track post:whiteout' \
            '0:0     0.2' '1:0     0.4' '2:0     0.6' '8:0     0.2'
    } >"$data/demo.tracks"
    build_tracks
}

# written_script FILE: a script as a person writes it, comments, blank lines, sections and musical
# positions, whose first key of post:whiteout sits at (254, 625) on a 1280x720 timeline.
written_script() {
    cat >"$1" <<'TRACKS'
# a small choreography
section 0:0 intro
section 8:0 "the drop"

track scene
0:0     0

# red all over
track post:whiteout
0:0     0.2             # starts dim
8:0     0.2
TRACKS
}

# saved_as NAME: Ctrl+S, then whether the script $data/demo.tracks becomes $tmp/NAME within 10 s;
# the difference is shown when it does not.
saved_as() {
    local i
    xdotool key ctrl+s
    for i in $(seq 100); do
        cmp -s "$data/demo.tracks" "$tmp/$1" && return 0
        sleep 0.1
    done
    diff "$tmp/$1" "$data/demo.tracks"
    return 1
}

# quit_edit_mode: Escape to app_pid, then the check that edit mode ends with status 0 within 60 s
# (its standard error shown when not).
quit_edit_mode() {
    local status
    xdotool key Escape
    wait_exit 60
    status=$?
    check "Escape ends edit mode with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/err"
}
