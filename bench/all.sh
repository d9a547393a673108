#!/usr/bin/env bash
# Every speed figure of the demo in one run, each printed as a ratio beside its yardstick:
#   1. per scene fps, real shaders beside constant-colour ones, and at --size 1920x1080 beside
#      960 x 540 (capture_bench.sh);
#   2. the cost of each pass beside a constant-colour pass (passes_bench);
#   3. the CPU work of a frame: the clouds beside the library's turbulence texel by texel, the
#      main thread's share of them through the cloud worker, the metacube walk (scenes_bench);
#   4. the music's decode and analysis beside oggdec (startup_bench);
#   5. capture with --video: music seconds encoded per wall-clock second;
#   6. the time from start to the first frame (velkra-capture of one frame, the whole process)
#      beside oggdec decoding the same music alone;
#   7. the timeline panel's main-thread CPU per frame with the music's waveform shown, at
#      1280 x 720 (timeline_bench), beside its 1 ms goal;
#   8. with -f, the slowest 2-second window of the whole demo, one window every 8 s.
# Usage: bash bench/all.sh [-f] [-b BUILD_DIR]   (a Release or RelWithDebInfo build)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$source_dir/build
full=0
while getopts "fb:" opt; do
    case $opt in
    f) full=1 ;;
    b) build=$OPTARG ;;
    *) echo "usage: bash bench/all.sh [-f] [-b BUILD_DIR]" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
capture=$build/velkra-capture
for program in "$capture" "$build/bench/passes_bench" "$build/bench/scenes_bench" "$build/bench/startup_bench" \
    "$build/bench/timeline_bench"; do
    [ -x "$program" ] || { echo "bench/all.sh: build $program first" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

echo "== 1. scenes, real shaders beside constant colour; 1920x1080 beside 960x540"
bash "$source_dir/bench/capture_bench.sh" -b "$build"

echo "== 2. passes (LP_NUM_THREADS=0: the renderer in one thread, CPU time)"
LP_NUM_THREADS=0 "$build/bench/passes_bench" 3

echo "== 3. CPU work of a frame"
"$build/bench/scenes_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    tee "$tmp/scenes.txt"
awk '/BM_ComputeClouds_median/ { fast = $4 } /BM_ComputeCloudsTexelByTexel_median/ { slow = $4 }
     /BM_CloudWorkerMainThread_median/ { wall = $2; main = $4 }
     END {
         if (fast > 0) printf "clouds: %.2f x faster than texel by texel (CPU time)\n", slow / fast
         if (main > 0) printf "clouds on the main thread per frame: %.1f us through the worker (%.0f us wall), %.0f us in place: %.3f of it\n", main, wall, fast, main / fast
     }' "$tmp/scenes.txt"

echo "== 4. start-up decode beside oggdec"
"$build/bench/startup_bench" 2>/dev/null | tail -4

echo "== 5. capture --video, 10 s of music at 30 fps"
start=$(date +%s.%N)
(cd "$source_dir/data" && "$capture" --start 40 --duration 10 --fps 30 --video "$tmp/video.mp4" >/dev/null 2>&1)
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v b="$(stat -c %s "$tmp/video.mp4")" \
    'BEGIN { printf "%.1f s for 10 s of music: %.2f x real time, %.1f MB per minute\n", e - s, 10 / (e - s), b * 6 / 1e6 }'

echo "== 6. time to the first frame beside oggdec decoding the music (medians of 10 runs)"
first_frame=("$capture" --null --duration 0.01 --fps 100)
if command -v farm-bench >/dev/null; then
    (cd "$source_dir/data" && farm-bench -n 10 --warmup 2 --vs 'oggdec -Q -o /dev/null music.ogg' -- "${first_frame[@]}") |
        grep -iE 'ratio|A/B|wall|cpu'
else
    # Whole processes timed from outside, in turn, and the ratio of the medians.
    for ((i = 0; i < 12; i++)); do
        for side in a b; do
            s=$(date +%s.%N)
            if [ $side = a ]; then
                (cd "$source_dir/data" && "${first_frame[@]}" >/dev/null 2>&1)
            else
                (cd "$source_dir/data" && oggdec -Q -o /dev/null music.ogg)
            fi
            e=$(date +%s.%N)
            [ "$i" -ge 2 ] && echo "$side $(awk -v s="$s" -v e="$e" 'BEGIN { print e - s }')"
        done
    done >"$tmp/first.txt"
    median() { awk -v side="$1" '$1 == side { print $2 }' "$tmp/first.txt" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    awk -v a="$(median a)" -v b="$(median b)" \
        'BEGIN { printf "first frame %.3f s, oggdec %.3f s: ratio %.2f (wall)\n", a, b, a / b }'
fi

echo "== 7. the timeline panel per frame, waveform shown, 1280 x 720"
"$build/bench/timeline_bench" 300 2>/dev/null | tail -6

if [ "$full" = 1 ]; then
    echo "== 8. the slowest 2-second window of the demo at 60 fps"
    length=$(cd "$source_dir/data" && soxi -D music.ogg 2>/dev/null || echo 98)
    slowest=1e9
    at=0
    for ((t = 0; t + 2 <= ${length%.*}; t += 8)); do
        out=$(cd "$source_dir/data" && "$capture" --null --start "$t" --duration 2 --fps 60 2>/dev/null)
        fps=$(sed -n 's/.*(\([0-9.]*\) fps).*/\1/p' <<<"$out")
        printf '%4d s  %s fps\n' "$t" "$fps"
        if awk -v a="$fps" -v b="$slowest" 'BEGIN { exit !(a < b) }'; then
            slowest=$fps
            at=$t
        fi
    done
    echo "slowest window: $slowest fps at $at s (60 fps is the goal: $(awk -v a="$slowest" 'BEGIN { printf "%.2f", a / 60 }') of it)"
fi
