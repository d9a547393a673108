#!/usr/bin/env bash
# Builds the demo as a web page into build-web/ (index.html, page.js, velkra.js, velkra.wasm and the
# data files): copy that folder to any static web host to publish it. Uses Debian's emscripten;
# KISS FFT's C sources come from Debian's source package of the installed libkissfft-dev, fetched
# once through a private apt configuration into a cache outside the clone, keyed by that version.
# The compiled objects stay in build-web-obj/, so a second build only compiles what changed.
# Usage: tools/web/build.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tools/deps.sh web

# emcc's JavaScript optimiser needs Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs
cache=${VELKRA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkra}
objects=$root/build-web-obj
out=$root/build-web

version=$(dpkg-query -W -f='${Version}' libkissfft-dev)
kissfft=$cache/kissfft-$version
if [ ! -f "$kissfft/kiss_fft.c" ]; then
    echo "Fetching KISS FFT $version's sources from Debian..."
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # A private apt configuration with the deb-src lines of the system's own suites; the system's
    # apt configuration is left alone.
    . /etc/os-release
    {
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main"
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $VERSION_CODENAME-security main"
    } >"$work/sources.list"
    mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/src"
    apt_private=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
                 -o Dir::State="$work/state" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
    apt-get "${apt_private[@]}" update -qq
    (cd "$work/src" && apt-get "${apt_private[@]}" source -qq --download-only "kissfft=$version" >/dev/null &&
        dpkg-source --no-check -x ./*.dsc unpacked >/dev/null 2>&1)
    mkdir -p "$kissfft"
    cp "$work/src/unpacked/kiss_fft.c" "$work/src/unpacked/kiss_fft.h" "$work/src/unpacked/_kiss_fft_guts.h" \
        "$kissfft/"
    [ -f "$work/src/unpacked/kiss_fft_log.h" ] && cp "$work/src/unpacked/kiss_fft_log.h" "$kissfft/"
fi

# SDL's headers as Debian installs them, for the types the shared window's header names: their
# platform header sits in the multiarch folder, which must not come onto the include path whole.
mkdir -p "$objects/sdl2/SDL2"
ln -sf "/usr/include/$(gcc -print-multiarch)/SDL2/_real_SDL_config.h" "$objects/sdl2/SDL2/"

emcmake cmake -S tools/web/program -B "$objects" -DCMAKE_BUILD_TYPE=Release -DKISSFFT_SOURCE="$kissfft" \
    -DSDL2_TYPES="$objects/sdl2" >/dev/null
cmake --build "$objects" -j"$(nproc)"

rm -rf "$out"
mkdir -p "$out/data"
cp "$objects/velkra.js" "$objects/velkra.wasm" src/web/index.html src/web/page.js "$out/"
# Every file the player reads: shaders, track files, music (the script is the editor's).
(cd data && ls -1 -- *.frag *.vert *.track music.ogg) >"$out/data/files.txt"
while read -r name; do cp "data/$name" "$out/data/"; done <"$out/data/files.txt"
echo "The page is in build-web/ (serve it with tools/web/serve.sh)"
