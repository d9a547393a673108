#!/usr/bin/env bash
# The demo as a web page in Debian's headless Chromium (SwiftShader's WebGL 2, no GPU), served on
# 127.0.0.1 by a plain static server (no cross-origin isolation headers): the loading bar moving,
# then the demo; the decoded length against the native player's; the audio clock advancing with
# the frames; a click starting the sound where the browser holds it back; F and a double-click
# toggling full screen; ?start= and the end with play again; ?at= at one moment of each scene
# against velkra-capture --at (PSNR >= 30 dB); no console error; a missing or undecodable
# music.ogg, a bad position and a browser without WebGL shown on the page. Builds the page
# (tools/web/build.sh) when build-web/ is missing or older than its sources.
# Usage: bash tests/web_page_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
make_tmp web_page

if [ -n "$(find "$src/src" "$src/tools/web" "$src/data" -newer "$src/build-web/velkra.wasm" -type f 2>/dev/null | head -1)" ] ||
    [ ! -f "$src/build-web/velkra.wasm" ]; then
    "$src/tools/web/build.sh" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; echo "FAIL: the page does not build"; exit 1; }
fi
"$src/tools/deps.sh" browser || exit 1
need_tools node chromium compare convert

# The moments: the sky at sunset with the wire tunnel, the night sky, the drop's tunnel.
moments=(16 50 24)
for t in "${moments[@]}"; do
    (cd "$src/data" && "$build/velkra-capture" --at "$t" --out "$tmp/at_$t.png" >/dev/null 2>&1) ||
        { echo "FAIL: velkra-capture --at $t"; exit 1; }
done
native_frames=$("$build/tests/decode_count_helper" "$src/data/music.ogg") || { echo "FAIL: native decode"; exit 1; }

# The page as built, and two copies with the music gone or broken.
mkdir -p "$tmp/www"
cp -r "$src/build-web" "$tmp/www/site"
cp -r "$src/build-web" "$tmp/www/nomusic"
rm "$tmp/www/nomusic/data/music.ogg"
cp -r "$src/build-web" "$tmp/www/badmusic"
head -c 100000 /dev/urandom >"$tmp/www/badmusic/data/music.ogg"
echo '<!doctype html>' >"$tmp/www/index.html"

node "$src/tools/web/serve.js" "$tmp/www" 0 >"$tmp/serve.log" 2>&1 &
cleanup_pids+=($!)
for _ in $(seq 100); do
    grep -q '^http' "$tmp/serve.log" 2>/dev/null && break
    sleep 0.1
done
base=$(grep -m1 '^http' "$tmp/serve.log" | sed 's|/$||')
[ -n "$base" ] || { cat "$tmp/serve.log"; echo "FAIL: the server did not start"; exit 1; }

node "$src/tests/support/web_page_check.js" "$src/tools/web/browser.js" "$base" "$tmp" "$native_frames" \
    "${moments[@]}" | tee "$tmp/checks.log"
passed=$((passed + $(grep -c '^ok:' "$tmp/checks.log")))
failed=$((failed + $(grep -c '^FAIL:' "$tmp/checks.log")))
finish
