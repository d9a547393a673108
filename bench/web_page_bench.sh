#!/usr/bin/env bash
# The page beside the native program, on this machine (headless Chromium's WebGL through SwiftShader
# beside Mesa's llvmpipe under Xvfb, both on the CPU): the page's frames a second at the same moments
# and size as velkra --window 960x540 under Xvfb, in one run; the time from navigation to the first
# demo frame beside velkra-capture's whole process for one frame; the bytes a viewer downloads, each
# file gzipped and the sum. Goals: downloads <= 3.5 MB gzipped, velkra.wasm <= 0.8 MB gzipped, page
# fps >= 0.5 x native, first frame <= 2 x native.
# Usage: bash bench/web_page_bench.sh [-b BUILD_DIR] [-s SECONDS]   (the page from tools/web/build.sh)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$source_dir/build
seconds=6
while getopts "b:s:" opt; do
    case $opt in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    *) echo "usage: bash bench/web_page_bench.sh [-b BUILD_DIR] [-s SECONDS]" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
site=$source_dir/build-web
[ -f "$site/velkra.wasm" ] || { echo "web_page_bench: build the page first (tools/web/build.sh)" >&2; exit 1; }
for tool in node chromium Xvfb xdotool cc gzip; do
    command -v "$tool" >/dev/null || { echo "web_page_bench: needs $tool (tools/deps.sh test and browser)" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-webbench-XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
# The sky at sunset with its wire tunnel, the drop's tunnel, the dawn sky.
moments=(16 24 62)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "== downloads (each file gzipped -9)"
total=0
while read -r file; do
    bytes=$(gzip -9c "$site/$file" | wc -c)
    total=$((total + bytes))
    [ "$file" = velkra.wasm ] && wasm=$bytes
    case $file in data/sync_*) ;; *) printf '%-22s %9d bytes (%d raw)\n' "$file" "$bytes" "$(wc -c <"$site/$file")" ;; esac
done < <(cd "$site" && find . -type f ! -name files.txt -printf '%P\n' | sort; echo data/files.txt)
printf '%-22s %9d bytes\n' "data/sync_*.track" "$(for f in "$site"/data/sync_*.track; do gzip -9c "$f" | wc -c; done |
    awk '{ s += $1 } END { print s }')"
printf 'all downloads          %9d bytes gzipped: %s of the 3.5 MB goal; velkra.wasm %s of its 0.8 MB goal\n' \
    "$total" "$(ratio "$total" 3500000)" "$(ratio "$wasm" 800000)"

echo "== the page on 127.0.0.1, headless Chromium, SwiftShader"
node "$source_dir/tools/web/serve.js" "$site" 0 >"$tmp/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^http' "$tmp/serve.log" 2>/dev/null && break; sleep 0.1; done
url=$(grep -m1 '^http' "$tmp/serve.log")
node "$source_dir/bench/web_page_bench.js" "$source_dir/tools/web/browser.js" "$url" "$seconds" "${moments[@]}" |
    tee "$tmp/page.txt"

echo "== native: velkra --window 960x540 under Xvfb (frames counted at each buffer swap)"
cc -shared -fPIC -O2 -o "$tmp/swap_count.so" "$source_dir/bench/swap_count.c" -ldl
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '[:space:]' <"$tmp/display")
for t in "${moments[@]}"; do
    # The count after the music is in and the first frames are out, then again `seconds` later.
    (cd "$source_dir/data" && VELKRA_SWAP_COUNT=$tmp/swaps LD_PRELOAD=$tmp/swap_count.so SDL_AUDIODRIVER=dummy \
        exec "$build/velkra" --window 960x540 --start "$t" >/dev/null 2>&1) &
    app=$!
    pids+=($app)
    sleep 8
    read -r f0 s0 _ <"$tmp/swaps"
    sleep "$seconds"
    read -r f1 s1 _ <"$tmp/swaps"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    echo "fps $t $(awk -v f="$((f1 - f0))" -v s="$(awk -v a="$s1" -v b="$s0" 'BEGIN { print a - b }')" \
        'BEGIN { printf "%.2f", f / s }')" | tee -a "$tmp/native.txt"
done
start_ns=$(date +%s%N)
(cd "$source_dir/data" && "$build/velkra-capture" --at 0 --out "$tmp/first.png" >/dev/null 2>&1)
native_first=$(awk -v n="$(($(date +%s%N) - start_ns))" 'BEGIN { printf "%.3f", n / 1e9 }')
echo "first_frame $native_first (velkra-capture --at 0, the whole process)"

echo "== the page beside native (goals: fps >= 0.50, first frame <= 2.00)"
for t in "${moments[@]}"; do
    page=$(awk -v t="$t" '$1 == "fps" && $2 == t { print $3 }' "$tmp/page.txt")
    native=$(awk -v t="$t" '$1 == "fps" && $2 == t { print $3 }' "$tmp/native.txt")
    echo "at $t s: page $page fps, native $native fps, ratio $(ratio "$page" "$native")"
done
page_first=$(awk '$1 == "first_frame" { print $2 }' "$tmp/page.txt")
echo "first frame: page $page_first s, native $native_first s, ratio $(ratio "$page_first" "$native_first")"
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
