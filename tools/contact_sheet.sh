#!/usr/bin/env bash
# Renders the contact sheet of the README, docs/contact_sheet.jpg: 24 frames of the demo, one
# every 4 s from 0:02 to 1:34, tiled 6 x 4 at 240 x 135, each labelled with its time and section.
# Usage: tools/contact_sheet.sh [BUILD_DIR]   (default build; velkra-capture is built if missing)
# Needs ImageMagick (montage, convert) and the DejaVu fonts. Takes a few minutes on a software renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
out=docs/contact_sheet.jpg

first=2  # seconds: the frame at 0 is mostly the opening flash
step=4
count=24

if [ ! -x "$build/velkra-capture" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target velkra-capture
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Section of the music at a time in seconds (bars of 1.3793 s: 8, 16, 32, 40, 48, 64, 72).
section() {
    awk -v t="$1" 'BEGIN {
        bar = t / (240 / 174)
        if (bar < 8) print "Intro"; else if (bar < 16) print "Build"; else if (bar < 32) print "Drop"
        else if (bar < 40) print "Break"; else if (bar < 48) print "Build 2"
        else if (bar < 64) print "Drop 2"; else print "Outro"
    }'
}

# One frame a second from the first, then every step-th of them: one capture run decodes the
# music once, which costs less than a run per frame.
(cd data && "$build/velkra-capture" --start "$first" --duration $(((count - 1) * step + 1)) --fps 1 \
    --out "$tmp/frames" >/dev/null)

tiles=()
for ((i = 0; i < count; i++)); do
    t=$((first + i * step))
    tiles+=(-label "$(printf '%d:%02d  %s' $((t / 60)) $((t % 60)) "$(section $t)")")
    tiles+=("$tmp/frames/$(printf 'frame_%05d.png' "$t")") # numbered by their second at 1 fps
done

mkdir -p docs
montage "${tiles[@]}" -tile 6x4 -geometry 240x135+3+3 -background '#111' -fill '#ddd' -font DejaVu-Sans -pointsize 11 \
    "$tmp/sheet.png"
convert "$tmp/sheet.png" -strip -quality 82 "$out"
echo "wrote $out ($(($(stat -c %s "$out") / 1024)) KB)"
