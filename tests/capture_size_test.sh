#!/usr/bin/env bash
# velkra-capture --size on the demo's own data: frames and videos come out at the size asked for,
# 960x540 asked for explicitly gives the default frame byte for byte, and a 1920x1080 frame scaled
# down looks like the 960x540 frame of the same moment (clouds, glow, line widths and film grain
# keep their size in the picture), measured as PSNR.
# Usage: bash tests/capture_size_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

demo_paths "$1" "$2"
make_tmp capture-size
need_tools convert compare identify ffprobe

# shot NAME ARGS...: one capture in the data folder; its output is shown only when it fails.
shot() {
    local name=$1
    shift
    if ! (cd "$data" && "$capture" "$@") >"$tmp/$name.log" 2>&1; then
        cat "$tmp/$name.log"
        return 1
    fi
}

size_of() { identify -format '%wx%h' "$1"; }

# psnr A B SIZE: both pictures box-filtered to SIZE, then their PSNR in dB ("inf" when equal).
psnr() {
    convert "$1" -filter box -resize "$3!" "$tmp/a.png"
    convert "$2" -filter box -resize "$3!" "$tmp/b.png"
    compare -metric PSNR "$tmp/a.png" "$tmp/b.png" null: 2>&1
}

at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v == "inf" || v + 0 >= min) }'; }

# The moments, and the PSNR each must reach against today's 960x540 frame, at 960x540 and, where
# only what is larger than a few pixels counts, at 240x135. Sharp edges land on other sub-pixel
# positions at another size and the wide lines are rasterised anew, so thin-line moments score
# lower. Measured: sunset sky 38.0 / 45.9 dB, night sky with the neon tunnel 25.9 / 34.4 dB,
# tunnel with cubes 30.3 / 38.9 dB. Faults measured against them at 240x135: clouds computed at
# the picture size 20.8 (sky) and 25.5 (neon); lines 5 pixels wide at any size 22.2; the glow's
# sideways spread in pixels instead of picture widths 32.3.
moments=(
    "4:0 sky 35 42"
    "25:0 neon 23 31"
    "18:0 tunnel 27 36"
)
for moment in "${moments[@]}"; do
    read -r at name min_full min_small <<<"$moment"
    shot "$name-960" --at "$at" --out "$tmp/$name-960.png" || { fail "$name: 960x540 capture"; continue; }
    shot "$name-1920" --size 1920x1080 --at "$at" --out "$tmp/$name-1920.png" ||
        { fail "$name: 1920x1080 capture"; continue; }
    check "$name: the default frame is 960x540" test "$(size_of "$tmp/$name-960.png")" = 960x540
    check "$name: --size 1920x1080 gives a 1920x1080 frame" test "$(size_of "$tmp/$name-1920.png")" = 1920x1080
    full=$(psnr "$tmp/$name-1920.png" "$tmp/$name-960.png" 960x540)
    small=$(psnr "$tmp/$name-1920.png" "$tmp/$name-960.png" 240x135)
    echo "$name at $at: PSNR $full dB at 960x540, $small dB at 240x135"
    check "$name: scaled to 960x540 PSNR at least $min_full dB against the 960x540 frame" at_least "$full" "$min_full"
    check "$name: scaled to 240x135 PSNR at least $min_small dB against the 960x540 frame" at_least "$small" "$min_small"
done

# 960x540 asked for is no other picture than the default one.
if shot same --size 960x540 --at 18:0 --out "$tmp/same.png"; then
    check "--size 960x540 gives the default frame byte for byte" cmp -s "$tmp/same.png" "$tmp/tunnel-960.png"
else
    fail "--size 960x540 capture"
fi

# A sequence into frames and a video at once, at another 16:9 size.
if shot sequence --size 1280x720 --start 18:0 --duration 0.1 --fps 30 --out "$tmp/frames" \
    --video "$tmp/clip.mp4"; then
    sizes=$(for f in "$tmp"/frames/frame_*.png; do size_of "$f"; echo; done | sort | uniq -c | tr -s ' ')
    check "three 1280x720 frames" test "$sizes" = " 3 1280x720"
    probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$tmp/clip.mp4")
    check "a 1280x720 video" test "$probe" = "1280,720"
else
    fail "--size 1280x720 sequence with --video"
fi

finish
