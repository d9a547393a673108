#!/usr/bin/env bash
# Installs the Debian packages velkra needs, quietly and only when some are missing.
# Usage: tools/deps.sh run|test|web|browser
#   web: what builds the page (tools/web/build.sh); browser: the headless browser that tests it.
set -euo pipefail

run_pkgs=(build-essential cmake pkg-config libsdl2-dev libegl-dev libgles-dev libegl-mesa0
          libgl1-mesa-dri libstb-dev libkissfft-dev libglm-dev libgtest-dev libbenchmark-dev
          libimgui-dev ffmpeg)
# parallel, ssh and rsync: the farm test runs render.sh over an sshd that it starts and stops
# itself on a free port; it uses no sshd service of the system.
test_pkgs=(xvfb xauth xdotool x11-utils vorbis-tools sox opus-tools clang libclang-rt-14-dev
            valgrind imagemagick weston util-linux parallel openssh-server openssh-client rsync)

web_pkgs=(emscripten dpkg-dev libkissfft-dev libstb-dev libglm-dev libsdl2-dev)
browser_pkgs=(chromium imagemagick)

case ${1:-run} in
run) pkgs=("${run_pkgs[@]}") ;;
test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
web) pkgs=("${web_pkgs[@]}") ;;
browser) pkgs=("${browser_pkgs[@]}") ;;
*)
    echo "usage: tools/deps.sh run|test|web|browser" >&2
    exit 2
    ;;
esac

# A machine can have a second architecture (Raspberry Pi OS 64-bit comes with armhf added): a package
# may then be installed for both, one line each, or for the other one only, which builds nothing
# here. A package counts when it is installed for the native architecture, or is one for all.
native=$(dpkg --print-architecture)
missing=()
for p in "${pkgs[@]}"; do
    found=$(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$p" 2>/dev/null || true)
    grep -qx -e "$native installed" -e "all installed" <<<"$found" || missing+=("$p")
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
