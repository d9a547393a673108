#!/usr/bin/env bash
# Re-renders the demo's music: builds velkra-synth if needed, renders the WAV, encodes data/music.ogg.
# Usage: tools/synth/render.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target velkra-synth >/dev/null
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
"$build/velkra-synth" "$wav"
# A fixed stream serial number: otherwise oggenc picks a random one and every encode differs.
oggenc --quiet -q 6 --serial 174 -o data/music.ogg "$wav"
echo "data/music.ogg written"
