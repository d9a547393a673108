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
#      1280 x 720 (timeline_bench), beside its 1 ms goal; a whole frame of edit mode with the
#      panel beside the plain windowed demo's (edit_frame_bench); 7b. the web page's downloads,
#      frame rate and first frame beside the native program's (web_page_bench.sh, when built);
#   8. with -f, the slowest 2-second window of the whole demo, one window every 8 s;
#   9. with -f, the goals table: each goal as a ratio to constant colour (or to oggdec) for this
#      build and, with -o, an older one in the same run, taken in turn, the load average beside;
#      -g prints the goals table alone.
# Usage: bash bench/all.sh [-f] [-g] [-b BUILD_DIR] [-o OLD_BUILD_DIR]   (Release or RelWithDebInfo builds)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$source_dir/build
old_build=
full=0
goals_only=0
while getopts "fgb:o:" opt; do
    case $opt in
    f) full=1 ;;
    g) full=1 goals_only=1 ;;
    b) build=$OPTARG ;;
    o) old_build=$OPTARG ;;
    *) echo "usage: bash bench/all.sh [-f] [-g] [-b BUILD_DIR] [-o OLD_BUILD_DIR]" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
if [ -n "$old_build" ]; then
    old_build=$(cd "$old_build" && pwd)
    [ -x "$old_build/velkra-capture" ] || { echo "bench/all.sh: no $old_build/velkra-capture" >&2; exit 1; }
fi
capture=$build/velkra-capture
for program in "$capture" "$build/bench/passes_bench" "$build/bench/scenes_bench" "$build/bench/startup_bench" \
    "$build/bench/timeline_bench" "$build/bench/edit_frame_bench"; do
    [ -x "$program" ] || { echo "bench/all.sh: build $program first" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Sections 1 to 8 (not with -g).
if [ "$goals_only" = 0 ]; then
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
"$build/bench/edit_frame_bench" 20 2>/dev/null

if [ -f "$source_dir/build-web/velkra.wasm" ]; then
    echo "== 7b. the web page beside native: downloads, fps, first frame (web_page_bench.sh)"
    bash "$source_dir/bench/web_page_bench.sh" -b "$build"
else
    echo "== 7b. the web page: not built (tools/web/build.sh), skipped"
fi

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

fi

[ "$full" = 1 ] || exit 0

echo "== 9. goals: ratios to constant colour in the same run, 960 x 540 (load average beside each)"
source "$source_dir/bench/capture_data.sh"
seconds=4
builds=("$build")
names=(new)
datas=("$source_dir/data")
if [ -n "$old_build" ]; then
    # The older build renders from its own tree's data folder: the shaders are part of the figure.
    builds=("$old_build" "$build")
    names=(today new)
    datas=("$old_build/../data" "$source_dir/data")
    [ -f "${datas[0]}/music.ogg" ] || { echo "bench/all.sh: no data folder beside $old_build" >&2; exit 1; }
fi
for k in "${!builds[@]}"; do
    mkdir -p "$tmp/forced$k" "$tmp/demo$k"
    make_data_copies "${datas[k]}" "$tmp/forced$k"
    make_data_copies "${datas[k]}" "$tmp/demo$k"
done
load() { cut -d' ' -f1 /proc/loadavg; }
declare -A figure

# forced_ratio KEY SCENE [FULL_GRID]: real shaders over constant colour for each build in turn.
forced_ratio() {
    local k real flat
    for k in "${!builds[@]}"; do
        force_scene "$tmp/forced$k/real" "$2"
        force_scene "$tmp/forced$k/flat" "$2"
        cp "${datas[k]}/sync_tunnel-3Aball.r.track" "$tmp/forced$k/real/"
        [ -z "${3:-}" ] || force_full_grid "$tmp/forced$k/real"
    done
    for k in "${!builds[@]}"; do
        capture=${builds[k]}/velkra-capture
        real=$(capture_fps "$tmp/forced$k/real")
        flat=$(capture_fps "$tmp/forced$k/flat")
        figure[$1,${names[k]}]="$(ratio "$real" "$flat") ($real fps, load $(load))"
    done
}
forced_ratio sky 0
forced_ratio tunnel 1
forced_ratio cubes 1 full

# The slowest 2-s window of the real demo, one every 8 s as in section 7, for each build; its ratio
# to the same window in constant colour.
length=$(soxi -D "$source_dir/data/music.ogg" 2>/dev/null || echo 98)
declare -A slowest_fps slowest_at
for ((t = 0; t + 2 <= ${length%.*}; t += 8)); do
    for k in "${!builds[@]}"; do
        capture=${builds[k]}/velkra-capture
        fps=$(seconds=2 capture_fps "$tmp/demo$k/real" --start "$t")
        if [ -z "${slowest_fps[$k]:-}" ] || awk -v a="$fps" -v b="${slowest_fps[$k]}" 'BEGIN { exit !(a < b) }'; then
            slowest_fps[$k]=$fps
            slowest_at[$k]=$t
        fi
    done
done
for k in "${!builds[@]}"; do
    capture=${builds[k]}/velkra-capture
    flat=$(seconds=2 capture_fps "$tmp/demo$k/flat" --start "${slowest_at[$k]}")
    figure[window,${names[k]}]="$(ratio "${slowest_fps[$k]}" "$flat") (${slowest_fps[$k]} fps at ${slowest_at[$k]} s, load $(load))"
done

# The whole process of a one-frame capture beside oggdec decoding the music, in turn, medians of
# ten runs each after two unmeasured ones.
wall() {
    local s e dir=$1
    shift
    s=$(date +%s.%N)
    (cd "$dir" && "$@" >/dev/null 2>&1)
    e=$(date +%s.%N)
    awk -v s="$s" -v e="$e" 'BEGIN { print e - s }'
}
: >"$tmp/first.txt"
for ((i = 0; i < 12; i++)); do
    for k in "${!builds[@]}"; do
        w=$(wall "${datas[k]}" "${builds[k]}/velkra-capture" --null --duration 0.01 --fps 100)
        [ "$i" -lt 2 ] || echo "$k $w" >>"$tmp/first.txt"
    done
    w=$(wall "$source_dir/data" oggdec -Q -o /dev/null music.ogg)
    [ "$i" -lt 2 ] || echo "oggdec $w" >>"$tmp/first.txt"
done
median() { awk -v side="$1" '$1 == side { print $2 }' "$tmp/first.txt" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for k in "${!builds[@]}"; do
    figure[first,${names[k]}]="$(ratio "$(median "$k")" "$(median oggdec)") ($(median "$k") s beside $(median oggdec) s, load $(load))"
done

# Edit mode with the panel beside the plain windowed demo, at the same moments (edit_frame_bench);
# an older build without that bench has no figure.
for k in "${!builds[@]}"; do
    bench=${builds[k]}/bench/edit_frame_bench
    [ -x "$bench" ] || continue
    worst=$("$bench" 20 2>/dev/null | sed -n 's/.*worst ratio \([0-9.]*\).*/\1/p')
    [ -z "$worst" ] || figure[edit,${names[k]}]="$worst (load $(load))"
done

row() {
    local key=$1 label=$2 goal=$3
    printf '%-34s %-44s %-44s %s\n' "$label" "${figure[$key,today]:--}" "${figure[$key,new]:--}" "$goal"
}
printf '%-34s %-44s %-44s %s\n' "" "today (-o build)" "new (this build)" goal
row window "slowest 2-s window of the demo" ">= 0.30"
row sky "sky scene forced" ">= 0.40"
row tunnel "tunnel scene forced" ">= 0.40"
row cubes "full grid of 324 metacubes" ">= 0.15"
row first "first frame / oggdec alone" "<= 1.2"
row edit "edit mode with the panel / --window" "<= 1.10"
