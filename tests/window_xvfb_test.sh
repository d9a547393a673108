#!/usr/bin/env bash
# The window and the program on a real X server (Xvfb, one per screen size, each on a free display
# number): the 960 x 540 picture fitted to the screen, real key events through xdotool, quit
# requests by signal and by closing the window. Usage: bash window_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
onscreen=$build/tests/window_onscreen_helper
velkra=$build/velkra
make_tmp xvfb

# The demo plays its music; a test machine may have no sound card.
export SDL_AUDIODRIVER=dummy

need_tools Xvfb xdotool import xdpyinfo
[ -x "$velkra" ] && [ -x "$onscreen" ] || { echo "FAIL: build velkra and window_onscreen_helper first"; exit 1; }

# The program's working directory, the one place where the files it reads are laid out: a copy of
# the source tree's data/ folder, as ./run starts the demo from there.
prepare_workdir() {
    local dir=$tmp/work
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ -d "$source_dir/data" ]; then
        cp -R "$source_dir/data/." "$dir/"
    fi
    echo "$dir"
}

# wait_for_text FILE TEXT SECONDS: true once FILE holds TEXT.
wait_for_text() {
    local i
    for i in $(seq $(($3 * 10))); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# wait_for_window: true once a visible window titled "velkra" is on the screen (key events go to
# the window under the pointer; the full-screen window is under it once mapped).
wait_for_window() {
    local i
    for i in $(seq 300); do
        xdotool search --onlyvisible --name '^velkra$' >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Screenshot of the whole screen as binary PPM with 8-bit samples.
shot() {
    import -window root -depth 8 "$tmp/shot.ppm"
    shot_width=$(head -n 2 "$tmp/shot.ppm" | tail -n 1 | cut -d' ' -f1)
    shot_header=$(head -n 3 "$tmp/shot.ppm" | wc -c)
}

# colour X Y: the screenshot's pixel at (X, Y) from the top left, named red, green, blue, white or
# black with a margin for filtering, else "r,g,b".
colour() {
    local offset=$((shot_header + ($2 * shot_width + $1) * 3))
    local r g b
    read -r r g b < <(od -An -tu1 -j "$offset" -N3 "$tmp/shot.ppm")
    local hi=200 lo=55
    if [ "$r" -ge $hi ] && [ "$g" -le $lo ] && [ "$b" -le $lo ]; then echo red
    elif [ "$r" -le $lo ] && [ "$g" -ge $hi ] && [ "$b" -le $lo ]; then echo green
    elif [ "$r" -le $lo ] && [ "$g" -le $lo ] && [ "$b" -ge $hi ]; then echo blue
    elif [ "$r" -ge $hi ] && [ "$g" -ge $hi ] && [ "$b" -ge $hi ]; then echo white
    elif [ "$r" -le $lo ] && [ "$g" -le $lo ] && [ "$b" -le $lo ]; then echo black
    else echo "$r,$g,$b"; fi
}

# expect_colours LABEL "X Y COLOUR" ...: one check for the whole list, naming every miss.
expect_colours() {
    local label=$1 spec x y want got misses=""
    shift
    for spec in "$@"; do
        read -r x y want <<<"$spec"
        got=$(colour "$x" "$y")
        [ "$got" = "$want" ] || misses="$misses ($x,$y) is $got, not $want;"
    done
    if [ -z "$misses" ]; then pass "$label"; else fail "$label:$misses"; fi
}

# The quadrants of window_onscreen_helper (red top left, green top right, blue bottom left, white
# bottom right) must fill the largest centred 16:9 rectangle, its size rounded, black everywhere
# else. GL counts rows from the bottom, so of two bars that cannot be equal the top one and the right
# one get the odd row or column.
check_screen() {
    local size=$1 w h fw fh x0 y0 x1 y1
    w=${size%x*}
    h=${size#*x}
    if [ $((w * 9)) -gt $((h * 16)) ]; then fw=$(((h * 16 + 4) / 9)); fh=$h; else fw=$w; fh=$(((w * 9 + 8) / 16)); fi
    x0=$(((w - fw) / 2)); y0=$((h - fh - (h - fh) / 2)); x1=$((x0 + fw - 1)); y1=$((y0 + fh - 1))

    local out=$tmp/quadrants.out
    VELKRA_XVFB_SCREEN=$size "$onscreen" --gtest_filter=WindowOnScreen.ShowsQuadrantsUntilEscape >"$out" 2>&1 &
    app_pid=$!
    if ! wait_for_text "$out" showing 120 || ! wait_for_window; then
        fail "$size: the pattern program did not show its window"
        cat "$out"
        wait_exit 1
        return
    fi
    sleep 1
    shot
    local points=(
        "$x0 $y0 red" "$x1 $y0 green" "$x0 $y1 blue" "$x1 $y1 white"
        "$((x0 + fw / 4)) $((y0 + fh / 4)) red" "$((x0 + 3 * fw / 4)) $((y0 + fh / 4)) green"
        "$((x0 + fw / 4)) $((y0 + 3 * fh / 4)) blue" "$((x0 + 3 * fw / 4)) $((y0 + 3 * fh / 4)) white"
        "$((x0 + fw / 2 - 4)) $((y0 + fh / 2 - 4)) red" "$((x0 + fw / 2 + 3)) $((y0 + fh / 2 + 3)) white"
    )
    if [ "$y0" -gt 0 ]; then
        points+=("$x0 $((y0 - 1)) black" "$x1 $((y1 + 1)) black" "0 0 black" "$((w - 1)) $((h - 1)) black")
    fi
    if [ "$x0" -gt 0 ]; then
        points+=("$((x0 - 1)) $y0 black" "$((x1 + 1)) $y1 black" "0 0 black" "$((w - 1)) $((h - 1)) black")
    fi
    expect_colours "$size: the picture is ${fw}x${fh} at ($x0,$y0), the rest black" "${points[@]}"

    xdotool keydown Escape
    wait_exit 60
    local status=$?
    xdotool keyup Escape
    check "$size: an Escape key-down ends the pattern program cleanly" [ "$status" -eq 0 ]
    [ "$status" -eq 0 ] || cat "$out"
}

# 1100x541 is the wide surface whose picture width does not come out whole (961.8: 962 columns).
for size in 1920x1080 1280x1024 2560x1080 1000x1000 1001x540 1100x541; do
    start_xvfb "$size"
    check_screen "$size"
    stop_xvfb
done

start_xvfb 1280x1024

# A window resized after it opened (as a user or a window manager does) letterboxes the picture
# into its new size: 600 x 600 holds a 600 x 338 picture, the odd row in the top bar.
out=$tmp/resized.out
VELKRA_XVFB_SCREEN=1280x1024 VELKRA_XVFB_WINDOW=800x450 "$onscreen" \
    --gtest_filter=WindowOnScreen.ShowsQuadrantsUntilEscape >"$out" 2>&1 &
app_pid=$!
if wait_for_text "$out" showing 120 && wait_for_window; then
    win=$(xdotool search --onlyvisible --name '^velkra$' | head -n 1)
    xdotool windowsize "$win" 600 600
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
    check "the window took its new size (${WIDTH}x${HEIGHT})" [ "$WIDTH" -eq 600 ] && [ "$HEIGHT" -eq 600 ]
    shot
    x0=$X
    y0=$((Y + 131))
    x1=$((x0 + 599))
    y1=$((y0 + 337))
    expect_colours "the resized window shows the picture at 600x338, bars above and below" \
        "$x0 $y0 red" "$x1 $y0 green" "$x0 $y1 blue" "$x1 $y1 white" \
        "$x0 $((y0 - 1)) black" "$x1 $((y1 + 1)) black" "$((x0 + 300)) $Y black" "$((x0 + 300)) $((Y + 599)) black"
    xdotool keydown Escape
    wait_exit 60
    xdotool keyup Escape
else
    fail "the pattern program did not show its window"
    cat "$out"
    wait_exit 1
fi

# The scaling pass leaves every binding and capability as it found it.
VELKRA_XVFB_SCREEN=1280x1024 timeout 120 "$onscreen" \
    --gtest_filter=WindowOnScreen.KeepsA960x540ScreenOnTheLargerSurfaceAndTheScalingPassRestoresTheGlState \
    >"$tmp/state.out" 2>&1
check "the scaling pass restores the GL state" grep -q '\[  PASSED  \] 1 test' "$tmp/state.out" ||
    cat "$tmp/state.out"

# Closing the window, as a window manager's close button does, is a quit request.
VELKRA_XVFB_SCREEN=1280x1024 timeout 120 "$onscreen" --gtest_filter=WindowOnScreen.ClosingTheWindowIsAQuitRequest \
    >"$tmp/close.out" 2>&1
check "closing the window is a quit request" grep -q '\[  PASSED  \] 1 test' "$tmp/close.out" ||
    cat "$tmp/close.out"

# Real key events queued behind each other are taken one per swap.
rm -f "$tmp/go"
VELKRA_XVFB_SCREEN=1280x1024 VELKRA_XVFB_GO=$tmp/go "$onscreen" \
    --gtest_filter=WindowOnScreen.TakesQueuedRealKeyEventsOnePerSwap >"$tmp/queue.out" 2>&1 &
app_pid=$!
if wait_for_text "$tmp/queue.out" waiting 120 && wait_for_window; then
    xdotool keydown F1 keyup F1 keydown F2 keyup F2 keydown Escape
    touch "$tmp/go"
    wait_exit 120
    status=$?
    xdotool keyup Escape
else
    status=1
    wait_exit 1
fi
check "an Escape queued behind four key events is taken at the fifth swap" [ "$status" -eq 0 ] ||
    cat "$tmp/queue.out"

# The program itself, started the way the demo is: from its working directory.
workdir=$(prepare_workdir)

# start_velkra: runs build/velkra in the background from the working directory, output in $tmp/velkra.out.
start_velkra() {
    (cd "$workdir" && exec "$velkra") >"$tmp/velkra.out" 2>&1 &
    app_pid=$!
    wait_for_window || { fail "velkra did not show its window"; cat "$tmp/velkra.out"; }
    sleep 1
}

start_velkra
# The bars mean something only beside a picture: wait until the centre shows one.
centre=none
for i in $(seq 600); do
    centre=$(screen_colour 640 512)
    [ "$centre" != "0,0,0" ] && [ "$centre" != none ] && break
    sleep 0.1
done
check "velkra's picture shows (centre $centre)" [ "$centre" != "0,0,0" ] && [ "$centre" != none ]
shot
expect_colours "velkra keeps black bars outside its 16:9 picture" "0 0 black" "1279 1023 black" "640 100 black"
xdotool keyup Escape
sleep 2
check "an Escape key-up alone does not end velkra" kill -0 "$app_pid"
xdotool keydown Escape
wait_exit 60
status=$?
xdotool keyup Escape
check "an Escape key-down ends velkra with status 0 (got $status)" [ "$status" -eq 0 ]
check "velkra prints the banner and nothing else" \
    [ "$(cat "$tmp/velkra.out")" = "$(printf 'velkra\nPlatform: Linux (X11)')" ]
[ "$(cat "$tmp/velkra.out")" = "$(printf 'velkra\nPlatform: Linux (X11)')" ] || cat "$tmp/velkra.out"

for signal in TERM INT; do
    start_velkra
    kill -"$signal" "$app_pid"
    wait_exit 60
    status=$?
    check "SIG$signal ends velkra with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$tmp/velkra.out"
done

stop_xvfb

# No X server behind DISPLAY: a one-line message and status 1. Nothing else for SDL to fall back on:
# no Wayland compositor (a private runtime folder, as a login session has, without its socket).
nowhere=:$((RANDOM % 1000 + 5000))
mkdir -m 0700 "$tmp/runtime"
(cd "$workdir" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp/runtime" DISPLAY=$nowhere \
    "$velkra") >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err"
status=$?
check "without an X server velkra ends with status 1 (got $status)" [ "$status" -eq 1 ]
check "without an X server velkra says why in one line" \
    [ "$(cat "$tmp/nodisplay.out")" = "$(printf 'velkra\nPlatform: Linux (no display)\nFailed to open the display.')" ]
check "without an X server velkra names the way out on standard error" \
    [ "$(cat "$tmp/nodisplay.err")" = "hint: velkra shows the demo on an X display and DISPLAY=$nowhere cannot be opened; set DISPLAY to a running X server, or render frames without one with velkra-capture" ]

finish
