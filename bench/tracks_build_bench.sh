#!/usr/bin/env bash
# Time of `velkra-tracks build` for scripts of many tracks (4 keys each; by default 1 000, 5 000,
# 20 000 and 100 000 tracks), then for the demo's own script (the median of 10 runs), each into a
# fresh folder of the temporary file system. Printed: seconds, tracks per second, and with
# -B OTHER_BUILD the same tool of another build (an older commit) beside it with the ratio, so a
# figure before and after a change comes from one run on one machine. A run over LIMIT seconds
# (default 120) is stopped and shown as "> LIMIT".
# Usage: bash bench/tracks_build_bench.sh [-b BUILD_DIR] [-B OTHER_BUILD] [-l LIMIT] [COUNT...]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$source_dir/build
other=
limit=120
while getopts "b:B:l:" opt; do
    case $opt in
    b) build=$OPTARG ;;
    B) other=$OPTARG ;;
    l) limit=$OPTARG ;;
    *) echo "usage: bash bench/tracks_build_bench.sh [-b BUILD_DIR] [-B OTHER_BUILD] [-l LIMIT] [COUNT...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 5000 20000 100000)
tool=$(cd "$build" && pwd)/velkra-tracks
[ -x "$tool" ] || { echo "tracks_build_bench: build velkra-tracks first ($tool)" >&2; exit 1; }
if [ -n "$other" ]; then
    other=$(cd "$other" && pwd)/velkra-tracks
    [ -x "$other" ] || { echo "tracks_build_bench: no velkra-tracks in the other build ($other)" >&2; exit 1; }
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-tracks-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Seconds one build of the script takes into an empty folder, or "> LIMIT".
time_build() {
    local program=$1 script=$2 out=$tmp/out start end
    rm -rf "$out"
    mkdir "$out"
    start=$(date +%s.%N)
    if ! timeout "$limit" "$program" build "$script" --out "$out" >/dev/null 2>"$tmp/err"; then
        rm -rf "$out"
        if [ -s "$tmp/err" ]; then
            cat "$tmp/err" >&2
        fi
        echo "> $limit"
        return
    fi
    end=$(date +%s.%N)
    rm -rf "$out"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

show() { # label, count, seconds of this build, seconds of the other build (or empty)
    local label=$1 n=$2 now=$3 was=$4
    printf "%-22s %8.3f s %10s tracks/s" "$label" "$now" "$(awk -v n="$n" -v t="$now" 'BEGIN { printf "%.0f", n / t }')"
    if [ -n "$was" ]; then
        case $was in
        ">"*) printf "   other build: %s s (more than %.0f x as long)" "$was" "$(awk -v a="$limit" -v b="$now" 'BEGIN { print a / b }')" ;;
        *) printf "   other build: %8.3f s (%.1f x as long)" "$was" "$(awk -v a="$was" -v b="$now" 'BEGIN { print a / b }')" ;;
        esac
    fi
    printf "\n"
}

for n in "${counts[@]}"; do
    script=$tmp/many.tracks
    awk -v n="$n" 'BEGIN {
        for (i = 0; i < n; i++)
            printf "track group%d:track%d linear\n0:0 0\n1:0 1\n2:0 0.5 smooth\n3:0 0\n", i % 50, i
    }' >"$script"
    now=$(time_build "$tool" "$script")
    case $now in ">"*) echo "$n tracks: $now s"; continue ;; esac
    was=
    [ -z "$other" ] || was=$(time_build "$other" "$script")
    show "$n tracks" "$n" "$now" "$was"
done

# The demo's own script: the median of 10 builds.
median_build() {
    local program=$1 i
    for i in 1 2 3 4 5 6 7 8 9 10; do
        time_build "$program" "$source_dir/data/demo.tracks"
        echo
    done | sort -n | awk 'NR == 5 { a = $1 } NR == 6 { printf "%.4f", (a + $1) / 2 }'
}
tracks=$(grep -c '^track ' "$source_dir/data/demo.tracks")
now=$(median_build "$tool")
was=
[ -z "$other" ] || was=$(median_build "$other")
show "data/demo.tracks ($tracks)" "$tracks" "$now" "$was"
