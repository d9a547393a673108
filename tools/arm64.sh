#!/usr/bin/env bash
# Builds velkra for arm64 (Raspberry Pi OS 64-bit is Debian arm64) on an amd64 Debian machine and
# proves the build under user-mode emulation (qemu):
#   1. installs what it needs through Debian multiarch: the arm64 architecture, the cross compilers,
#      the arm64 -dev packages and Mesa, qemu-user-static. apt's plan is simulated first, and the
#      script stops without installing anything when apt would remove a package;
#   2. cross-builds the programs and the unit tier into build-arm64 (cmake/aarch64-linux-gnu.cmake),
#      at the lowest CPU priority;
#   3. runs the unit tier there under qemu, with qemu's binfmt entry registered for the run when the
#      kernel has none (tests start programs of their own), and removed again afterwards;
#   4. renders one frame with the arm64 velkra-capture under qemu and the same moment with the
#      native one (build), and compares them: at least 45 dB PSNR. llvmpipe's x86 vector paths round
#      differently from its arm64 ones; limited to SSE4.1 the native frame comes close to the arm64
#      one (75 dB at 30 s here; with every vector unit, about 30 dB).
# Prints the time of each step. Runs as root; not part of ./test (the install takes minutes).
# Usage: tools/arm64.sh [SECONDS]   (the music time of the compared frame, default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
at=${1:-30}
build=$root/build-arm64
native=$root/build
apt=(apt-get -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive

host_pkgs=(crossbuild-essential-arm64 qemu-user-static)
arm64_pkgs=(libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libstb-dev libkissfft-dev
            libimgui-dev libgtest-dev)

if [ "$(id -u)" -ne 0 ]; then
    echo "tools/arm64.sh installs packages and registers a binfmt entry: run it as root" >&2
    exit 1
fi

times=()
step_start=0
begin() {
    echo "== $1"
    step_start=$SECONDS
}
took() {
    times+=("$1: $((SECONDS - step_start)) s")
}

# --- 1. packages
begin "packages"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
    "${apt[@]}" update -qq
fi
missing=()
for p in "${host_pkgs[@]}" "${arm64_pkgs[@]/%/:arm64}"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${apt[@]}" update -qq
    # Others may be building with the native -dev packages: an arm64 package that is not
    # co-installable would make apt replace them. Nothing is installed then.
    plan=$("${apt[@]}" -s install -y --no-install-recommends "${missing[@]}")
    if grep -q '^Remv ' <<<"$plan"; then
        echo "tools/arm64.sh: apt would remove these packages, so nothing was installed:" >&2
        grep '^Remv ' <<<"$plan" >&2
        exit 1
    fi
    echo "installing ${missing[*]}"
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
took "packages"

# --- 2. cross-build
begin "cross-build into $build"
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
nice -n 19 cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKRA_BENCH=OFF "${launcher[@]}" >/dev/null
# The programs and the unit tier's test programs (the GL and program tiers need a display or the
# native tools around them, and are not run here).
targets=(velkra velkra-capture velkra-tracks)
for name in $(sed -n '/^set(UNIT_TESTS/,/)/p' "$root/tests/CMakeLists.txt" | tr -d '()' | sed 's/set\|UNIT_TESTS//g'); do
    [ -f "$root/tests/$name.cpp" ] && targets+=("$name")
done
nice -n 19 cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
aarch64-linux-gnu-readelf -h "$build/velkra" | grep -q 'AArch64' || { echo "tools/arm64.sh: $build/velkra is not an arm64 program" >&2; exit 1; }
took "cross-build"

# --- 3. the unit tier under qemu
# The test programs start under CMake's emulator setting; the programs they start in turn (their
# own child modes) need the kernel to hand arm64 programs to qemu.
binfmt=/proc/sys/fs/binfmt_misc
mounted=""
registered=""
cleanup() {
    if [ -n "$registered" ]; then
        echo -1 >"$binfmt/qemu-aarch64" || echo "tools/arm64.sh: could not remove $binfmt/qemu-aarch64" >&2
    fi
    if [ -n "$mounted" ]; then
        umount "$binfmt" || echo "tools/arm64.sh: could not unmount $binfmt" >&2
    fi
    [ -n "${work:-}" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" && mounted=1
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    grep -v '^#' /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register" && registered=1
fi

begin "unit tier under qemu"
unit_status=0
(cd "$build" && nice -n 19 ctest -L unit --output-on-failure -j"$(nproc)") | tee "$build/unit-tier.log" ||
    unit_status=$?
unit_summary=$(grep -E 'tests passed|tests failed' "$build/unit-tier.log" | tail -1)
took "unit tier"

# --- 4. one frame, arm64 against native
begin "one frame at $at s, arm64 under qemu and native"
work=$(mktemp -d "${TMPDIR:-/tmp}/velkra-arm64-XXXXXX")
nice -n 19 qemu-aarch64-static "$build/velkra-capture" --data "$root/data" --at "$at" --out "$work/arm64.png"
took "arm64 frame"
step_start=$SECONDS
if [ ! -x "$native/velkra-capture" ]; then
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
nice -n 19 cmake --build "$native" -j"$(nproc)" --target velkra-capture >/dev/null
GALLIUM_OVERRIDE_CPU_CAPS=sse4.1 "$native/velkra-capture" --data "$root/data" --at "$at" --out "$work/native.png"
took "native frame"
psnr=$(ffmpeg -hide_banner -nostats -i "$work/arm64.png" -i "$work/native.png" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p')
echo
echo "== arm64 under emulation"
printf '%s\n' "${times[@]}"
echo "unit tier under qemu: ${unit_summary:-no summary} (status $unit_status)"
echo "frame at $at s, arm64 against native (SSE4.1): PSNR ${psnr:-unknown} dB (at least 45 needed)"
[ "$unit_status" -eq 0 ] || exit 1
[ -n "$psnr" ] && { [ "$psnr" = inf ] || awk -v p="$psnr" 'BEGIN { exit !(p >= 45) }'; } || exit 1
