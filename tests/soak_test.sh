#!/usr/bin/env bash
# Soak: the live demo plays the whole music of the data folder to its end on a real X server (Xvfb,
# small screen so that the X copy is cheap) with SDL's dummy audio driver: exit status 0, the banner
# and nothing else, and resident memory flat once started (VmRSS sampled every second must not grow
# by 1 MiB or more from the end of the first minute on, or from 20 s on when the music is shorter
# than two minutes). Then a sanitizer build (build-asan beside this tree's build folders, its velkra
# target built in the background while the soak plays) plays 3 s of music through both scenes: no
# leak of the project's own under LeakSanitizer, no AddressSanitizer or UndefinedBehaviorSanitizer
# report; library noise is suppressed by tests/lsan.supp.
# Given a sanitizer build folder, the whole demo plays under the sanitizers instead, with the same
# checks on its reports; its resident memory is shown but not judged (the sanitizer's allocator
# holds freed memory back on purpose).
# Usage: bash tests/soak_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
asan=$src/build-asan
make_tmp soak
sanitized=false
grep -q '^VELKRA_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null && sanitized=true

need_tools Xvfb xdpyinfo sox oggenc ffprobe cmake
for program in velkra velkra-tracks; do
    [ -x "$build/$program" ] || { echo "FAIL: build $program first"; exit 1; }
done

asan_build_pid=""
if ! $sanitized; then
    # The sanitizer build takes minutes from scratch; it runs while the soak plays. Configured every
    # time, so that a folder made with other options gets the sanitizers too.
    echo "soak: building velkra with sanitizers in $asan (log: $tmp/asan-build.log)"
    (
        cmake -S "$src" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKRA_SANITIZE=ON -DVELKRA_BENCH=OFF &&
            cmake --build "$asan" --target velkra -j2
    ) >"$tmp/asan-build.log" 2>&1 &
    asan_build_pid=$!
    cleanup_pids+=("$asan_build_pid")
fi

banner=$(printf 'velkra\nPlatform: Linux (X11)')
start_xvfb 960x540

# Whatever the build, the sanitizers (where present) report to standard error and fail the exit.
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$src/tests/lsan.supp:print_suppressions=1"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"

# sanitizer_checks WHAT OUT ERR: the reports a sanitizer build leaves on standard error.
sanitizer_checks() {
    check "$1: no leak, no memory error, no undefined behaviour reported" \
        bash -c '! grep -qE "ERROR: (LeakSanitizer|AddressSanitizer)|runtime error:" "$1"' _ "$3" ||
        head -c 6000 "$3"
    # What the suppressions hid, for the record.
    sed -n '/Suppressions used:/,/^-\{5,\}/p' "$3"
}

# ---- The whole music.
length=$(ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$src/data/music.ogg")
length_s=$(awk -v l="$length" 'BEGIN { printf "%d", l + 0.999 }')
if [ "$length_s" -ge 120 ]; then from=60; else from=20; fi
echo "soak: music $length s; VmRSS must stay within 1 MiB from ${from} s after start to the end"

(cd "$src/data" && exec "$build/velkra") >"$tmp/velkra.out" 2>"$tmp/velkra.err" &
app_pid=$!
# The length is measured from the window's appearance: start-up must not make up for music played
# too short.
began=$(window_shown_ns)
check "velkra shows its window" [ -n "$began" ]
began=${began:-$(date +%s%N)}
limit=$((length_s + 180)) # decoding and a loaded machine; past this the demo counts as hung
: >"$tmp/rss"
second=0
while kill -0 "$app_pid" 2>/dev/null && [ "$second" -lt "$limit" ]; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null)
    [ -n "$rss" ] && echo "$second $rss" >>"$tmp/rss"
    [ $((second % 10)) -eq 0 ] && echo "soak: ${second} s, VmRSS ${rss:-?} kB"
    sleep 1
    second=$((second + 1))
done
if kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
    status=124
else
    wait "$app_pid"
    status=$?
fi
app_pid=""
took_ms=$((($(date +%s%N) - began) / 1000000))
echo "soak: velkra ended after $took_ms ms with status $status"

check "velkra plays the whole music and exits 0 on its own (got $status)" [ "$status" -eq 0 ]
check "velkra ran at least the music's length after its window appeared ($took_ms ms for $length s)" \
    awk -v t="$took_ms" -v l="$length" 'BEGIN { exit !(t >= l * 1000) }'
check "velkra prints the banner and nothing else" [ "$(cat "$tmp/velkra.out")" = "$banner" ] ||
    head -c 2000 "$tmp/velkra.out"
# Reference: the sample at $from s; growth: the highest sample after it minus the reference.
read -r reference highest last samples < <(awk -v from="$from" '
    $1 >= from && ref == "" { ref = $2 }
    $1 >= from { if ($2 > max) max = $2; last = $2; n++ }
    END { print (ref == "" ? 0 : ref), max + 0, last + 0, n + 0 }' "$tmp/rss")
growth=$((highest - reference))
echo "soak: VmRSS at ${from} s $reference kB, highest after it $highest kB, last $last kB ($samples samples)"
check "VmRSS sampled after ${from} s (got $samples samples)" [ "$samples" -ge 30 ]
if $sanitized; then
    echo "soak: a sanitizer build: VmRSS growth ($growth kB) not judged"
    sanitizer_checks "the whole demo under the sanitizers" "$tmp/velkra.out" "$tmp/velkra.err"
else
    check "VmRSS grows by less than 1 MiB from ${from} s to the end (grew $growth kB)" [ "$growth" -lt 1024 ]
    check "velkra writes nothing to standard error" [ ! -s "$tmp/velkra.err" ] || head -c 2000 "$tmp/velkra.err"
fi

# ---- 3 s through both scenes, sanitizer build.
if ! $sanitized; then
    folder=$tmp/short
    mkdir -p "$folder"
    cp "$src"/data/*.frag "$src"/data/*.vert "$folder"/
    make_music "$folder/music.ogg" 44100 2 3 sine 220 sine 330 || { echo "FAIL: could not make the short music"; exit 1; }
    # The sky with its tunnel lines first, the tunnel scene from 1.5 s (row 35) on.
    printf 'track scene\n0 0\n35 1\ntrack sky:tunnel.a\n0 1\n' >"$folder/tracks.txt"
    "$build/velkra-tracks" build "$folder/tracks.txt" >/dev/null || { echo "FAIL: could not write the tracks"; exit 1; }

    echo "soak: waiting for the sanitizer build"
    wait "$asan_build_pid"
    asan_status=$?
    cleanup_pids=()
    if ! check "velkra builds with sanitizers in $asan" [ "$asan_status" -eq 0 ]; then
        tail -n 30 "$tmp/asan-build.log"
    else
        (cd "$folder" && exec timeout -s KILL 300 "$asan/velkra") >"$tmp/asan.out" 2>"$tmp/asan.err"
        status=$?
        echo "soak: sanitizer velkra ended with status $status"
        check "the sanitizer build plays 3 s through both scenes and exits 0 (got $status)" [ "$status" -eq 0 ]
        check "the sanitizer build prints the banner and nothing else" [ "$(cat "$tmp/asan.out")" = "$banner" ]
        sanitizer_checks "3 s through both scenes" "$tmp/asan.out" "$tmp/asan.err"
    fi
fi

finish
