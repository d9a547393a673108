#!/usr/bin/env bash
# Installs the Debian packages velkra needs, quietly and only when some are missing.
# Usage: tools/deps.sh run|test
set -euo pipefail

run_pkgs=(build-essential cmake pkg-config libsdl2-dev libegl-dev libgles-dev libegl-mesa0
          libgl1-mesa-dri libstb-dev libkissfft-dev libglm-dev libgtest-dev libbenchmark-dev
          libimgui-dev ffmpeg)
test_pkgs=(xvfb xauth xdotool x11-utils vorbis-tools sox opus-tools clang libclang-rt-14-dev
           valgrind imagemagick util-linux)

pkgs=("${run_pkgs[@]}")
if [ "${1:-run}" = test ]; then
    pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "velkra needs these Debian packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
fi
echo "Installing ${missing[*]}..."
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
