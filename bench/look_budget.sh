#!/usr/bin/env bash
# The look budget of the speed work: renders the same frames with an older build (by default the
# commit the speed work started from, built once into build-today/) and with this tree's build,
# compares each pair with ffmpeg's psnr and ssim filters, and prints one row per frame. A pair is
# within the budget at PSNR >= 40 dB and SSIM >= 0.99; the script exits 1 when any pair is not.
# The frames: the 25 moments of the contact sheet's spacing (every 4 s from 0:00 to 1:36) and the
# ten slowest frames of the demo (the list below).
# Each build renders from its own tree's data folder: the shaders are part of the look.
# Usage: bash bench/look_budget.sh [-o OLD_BUILD] [-b BUILD_DIR] [-k KEEP_DIR]
#   -o  a build folder inside an older tree (its data folder one level up) holding its
#       velkra-capture (default: build-today/build, made from the commit below when missing)
#   -b  this tree's build (default build/)
#   -k  keep the rendered pairs there (old_*.png, new_*.png)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# The picture before the second round of speed work.
today_commit=b3ffd24
old_build=
build=$source_dir/build
keep=
while getopts "o:b:k:" opt; do
    case $opt in
    o) old_build=$OPTARG ;;
    b) build=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) echo "usage: bash bench/look_budget.sh [-o OLD_BUILD] [-b BUILD_DIR] [-k KEEP_DIR]" >&2; exit 2 ;;
    esac
done

command -v ffmpeg >/dev/null || { echo "look_budget: needs ffmpeg" >&2; exit 1; }

if [ -z "$old_build" ]; then
    # The older tree in a folder of its own beside the build folders (ignored by git), built once.
    old_source=$source_dir/build-today
    old_build=$old_source/build
    if [ ! -x "$old_build/velkra-capture" ]; then
        echo "look_budget: building velkra-capture of $today_commit into $old_build" >&2
        mkdir -p "$old_source"
        git -C "$source_dir" archive "$today_commit" | tar -x -C "$old_source"
        cmake -S "$old_source" -B "$old_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKRA_BENCH=OFF >/dev/null
        nice cmake --build "$old_build" -j2 --target velkra-capture >/dev/null
    fi
fi
old_capture=$(cd "$old_build" && pwd)/velkra-capture
new_capture=$(cd "$build" && pwd)/velkra-capture
old_data=$(cd "$old_build/.." && pwd)/data
[ -f "$old_data/music.ogg" ] || { echo "look_budget: no data folder beside $old_build ($old_data)" >&2; exit 1; }
for program in "$old_capture" "$new_capture"; do
    [ -x "$program" ] || { echo "look_budget: no $program (build velkra-capture first)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-look-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The ten slowest frames, as seconds: found once with the older build by capturing a 1-s window at
# 60 fps every 2 s of the demo (the renderer in one thread, LP_NUM_THREADS=0, CPU time of each) and
# taking two frames from each of the five slowest windows (all in the tunnel, at 1:14, 1:26, 1:16,
# 1:08 and 0:26).
slow_frames=(74.000 74.500 86.000 86.500 76.000 76.500 68.000 68.500 26.000 26.500)

# render CAPTURE DATA PREFIX: every frame of the table into $tmp/PREFIX_NN.png, rendered from the
# data folder DATA.
render() {
    local capture=$1 data=$2 prefix=$3 i=0 t
    (cd "$data" && "$capture" --start 0 --duration 97 --fps 1 --out "$tmp/$prefix-seq" >/dev/null 2>&1) || {
        echo "look_budget: $capture failed to render the moments" >&2
        exit 1
    }
    for ((t = 0; t <= 96; t += 4, i++)); do
        mv "$tmp/$prefix-seq/$(printf 'frame_%05d.png' "$t")" "$tmp/$(printf '%s_%02d.png' "$prefix" "$i")"
        times[i]=$t
    done
    for t in "${slow_frames[@]}"; do
        (cd "$data" && "$capture" --at "$t" --out "$tmp/$(printf '%s_%02d.png' "$prefix" "$i")" >/dev/null 2>&1) || {
            echo "look_budget: $capture failed to render the frame at $t s" >&2
            exit 1
        }
        times[i]=$t
        i=$((i + 1))
    done
}

times=()
render "$old_capture" "$old_data" old
render "$new_capture" "$source_dir/data" new

printf '%5s %8s %10s %8s  %s\n' frame time "PSNR dB" SSIM verdict
worst_psnr=inf
worst_ssim=1
outside=0
for ((i = 0; i < ${#times[@]}; i++)); do
    a=$tmp/$(printf 'old_%02d.png' "$i")
    b=$tmp/$(printf 'new_%02d.png' "$i")
    log=$(ffmpeg -hide_banner -nostats -i "$a" -i "$b" \
        -filter_complex '[0:v]split[a0][a1];[1:v]split[b0][b1];[a0][b0]psnr;[a1][b1]ssim' -f null - 2>&1) || {
        echo "look_budget: ffmpeg could not compare $a and $b" >&2
        exit 1
    }
    # "... PSNR y:.. average:43.21 min:..." (inf for identical pictures); "... SSIM Y:.. All:0.9987 (29.0)".
    psnr=$(sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' <<<"$log" | tail -1)
    ssim=$(sed -n 's/.*SSIM.* All:\([0-9.]*\).*/\1/p' <<<"$log" | tail -1)
    [ -n "$psnr" ] && [ -n "$ssim" ] || { echo "look_budget: no psnr or ssim in ffmpeg's output for frame $i" >&2; exit 1; }
    verdict=$(awk -v p="$psnr" -v s="$ssim" 'BEGIN { print ((p == "inf" || p + 0 >= 40) && s + 0 >= 0.99 ? "within" : "OUTSIDE") }')
    [ "$verdict" = within ] || outside=$((outside + 1))
    worst_psnr=$(awk -v p="$psnr" -v w="$worst_psnr" 'BEGIN { print (p != "inf" && (w == "inf" || p + 0 < w + 0) ? p : w) }')
    worst_ssim=$(awk -v s="$ssim" -v w="$worst_ssim" 'BEGIN { print (s + 0 < w + 0 ? s : w) }')
    printf '%5d %8s %10s %8s  %s\n' "$i" "${times[i]}" "$psnr" "$ssim" "$verdict"
done
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$tmp"/old_*.png "$tmp"/new_*.png "$keep"/
fi
echo "worst: PSNR $worst_psnr dB, SSIM $worst_ssim; budget PSNR >= 40 dB, SSIM >= 0.99"
if [ "$outside" -gt 0 ]; then
    echo "look_budget: $outside of ${#times[@]} pairs outside the budget" >&2
    exit 1
fi
echo "every pair within the budget"
