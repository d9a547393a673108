#!/usr/bin/env bash
# Frames per second of velkra-capture at 960 x 540 on the headless GL, for each scene forced by a
# scene track, beside the same capture with every shader of the data folder replaced by a constant
# colour: the ratio tells how much of a frame's time the shaders take (1.0: none). Frames are
# rendered and read back but not written (--null). Then the real shaders at --size 1920x1080
# beside 960 x 540: four times the pixels, so a ratio near 0.25 means the cost is all per pixel.
# Last, the tunnel with the full grid of 324 metacubes, beside the tunnel as the track has it.
# Works on a temporary copy of any data folder.
# Usage: bash bench/capture_bench.sh [-s SECONDS] [-b BUILD_DIR] [DATA_DIR]
#   -s  seconds of music time per capture at 60 fps (default 4); DATA_DIR defaults to data/.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
seconds=4
build=$source_dir/build
while getopts "s:b:" opt; do
    case $opt in
    s) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: bash bench/capture_bench.sh [-s SECONDS] [-b BUILD_DIR] [DATA_DIR]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
data=${1:-$source_dir/data}
capture=$(cd "$build" && pwd)/velkra-capture

[ -x "$capture" ] || { echo "capture_bench: build velkra-capture first ($capture)" >&2; exit 1; }
[ -d "$data" ] || { echo "capture_bench: no data folder $data" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-capture-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

source "$source_dir/bench/capture_data.sh"
make_data_copies "$data" "$tmp"

echo "velkra-capture --null, 960 x 540, $seconds s at 60 fps, data: $data"
printf '%-8s %14s %14s %8s\n' scene "shaders fps" "constant fps" ratio
real_fps=()
for scene in 0 1; do
    force_scene "$tmp/real" "$scene"
    force_scene "$tmp/flat" "$scene"
    real=$(capture_fps "$tmp/real")
    flat=$(capture_fps "$tmp/flat")
    real_fps[scene]=$real
    name=$([ "$scene" = 0 ] && echo sky || echo tunnel)
    printf '%-8s %14s %14s %8s\n' "$name" "$real" "$flat" "$(ratio "$real" "$flat")"
done

echo "velkra-capture --null --size 1920x1080 beside 960 x 540, the same shaders"
printf '%-8s %14s %14s %8s\n' scene "1920x1080 fps" "960x540 fps" ratio
for scene in 0 1; do
    force_scene "$tmp/real" "$scene"
    large=$(capture_fps "$tmp/real" --size 1920x1080)
    name=$([ "$scene" = 0 ] && echo sky || echo tunnel)
    printf '%-8s %14s %14s %8s\n' "$name" "$large" "${real_fps[scene]}" "$(ratio "$large" "${real_fps[scene]}")"
done

# The tunnel with the full grid of 324 metacubes ("tunnel:ball.r" held at 100 fills every cell),
# beside the tunnel with the real shaders above: the constant-colour vertex shader would draw every
# cube over the whole screen, which says nothing.
tunnel=${real_fps[1]}
force_scene "$tmp/real" 1
force_full_grid "$tmp/real"
cubes=$(capture_fps "$tmp/real")
printf '%-9s %13s %14s %8s   (beside the tunnel above)\n' "324 cubes" "$cubes" "-" \
    "$(ratio "$cubes" "$tunnel")"
