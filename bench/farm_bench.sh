#!/usr/bin/env bash
# What a render farm would have to beat, measured on this machine: frames per second of one
# 3840 x 2160 capture of each scene (read back only, and as a farm part that encodes its segment),
# a part's start-up, and the cost of joining segments and laying the music over them, and of
# copying them; then, on paper, the wall time of a five-minute demo at 4K and 60 fps on 1, 8 and
# 64 hosts like this one. Prints a Markdown table.
# Usage: bash bench/farm_bench.sh [-f FRAMES] [-b BUILD_DIR] [DATA_DIR]   (default 12 frames a scene)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
frames=12
build=$source_dir/build
while getopts "f:b:" opt; do
    case $opt in
    f) frames=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: bash bench/farm_bench.sh [-f FRAMES] [-b BUILD_DIR] [DATA_DIR]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
data=$(cd "${1:-$source_dir/data}" && pwd)
capture=$(cd "$build" && pwd)/velkra-capture
[ -x "$capture" ] || { echo "farm_bench: build velkra-capture first ($capture)" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velkra-farm-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
# Frames a second from the capture's summary line ("N frames in S s (...)"), to three places.
rate() { sed -n 's/^velkra-capture: \([0-9]*\) frames in \([0-9.]*\) s .*/\1 \2/p' "$1" | awk '{ printf "%.3f", $1 / $2 }'; }
span=$(awk -v f="$frames" 'BEGIN { printf "%.6f", (f - 0.5) / 60 }')

# Sunset sky at 5 s, the solid tunnel with the ball at 30 s.
declare -A null_fps part_fps
for scene in "sky 5" "tunnel 30"; do
    read -r name at <<<"$scene"
    (cd "$data" && "$capture" --size 3840x2160 --fps 60 --start "$at" --duration "$span" --null) >"$tmp/$name-null.log" 2>&1
    null_fps[$name]=$(rate "$tmp/$name-null.log")
    (cd "$data" && "$capture" --size 3840x2160 --fps 60 --start "$at" --duration "$span" --part 1/2 \
        --video "$tmp/$name-1.mp4") >"$tmp/$name-part.log" 2>&1
    part_fps[$name]=$(rate "$tmp/$name-part.log")
    (cd "$data" && "$capture" --size 3840x2160 --fps 60 --start "$at" --duration "$span" --part 2/2 \
        --video "$tmp/$name-2.mp4") >/dev/null 2>&1
done
# A part's fixed cost: the whole process for one frame, less that frame's rendering.
started=$(now)
(cd "$data" && "$capture" --size 3840x2160 --fps 60 --start 30 --duration 0.01 --part 1/1 --video "$tmp/one.mp4") >/dev/null 2>&1
startup=$(awk -v t="$(since "$started")" -v f="${part_fps[tunnel]}" 'BEGIN { printf "%.2f", t - 1 / f }')

# The join's copying: the four segments forty times over (some 200 MB, so that ffmpeg's start
# counts for little) joined without encoding again.
bytes=$(cat "$tmp"/sky-[12].mp4 "$tmp"/tunnel-[12].mp4 | wc -c)
for _ in $(seq 40); do printf "file '%s'\n" sky-1.mp4 sky-2.mp4 tunnel-1.mp4 tunnel-2.mp4; done >"$tmp/list.txt"
started=$(now)
ffmpeg -hide_banner -loglevel error -y -f concat -i "$tmp/list.txt" -c:v copy -an -f mp4 "$tmp/joined.mp4"
join=$(since "$started")
joined_bytes=$(wc -c <"$tmp/joined.mp4")
# The music alone, encoded as the join encodes it: all of it, to scale to five minutes.
started=$(now)
ffmpeg -hide_banner -loglevel error -y -i "$data/music.ogg" -c:a aac -b:a 192k -f mp4 "$tmp/music.mp4"
music_time=$(since "$started")
music_length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$data/music.ogg")
# Copying: the segments through rsync into another folder (disk to disk); the network is on paper.
mkdir "$tmp/copy"
started=$(now)
rsync -a "$tmp/joined.mp4" "$tmp/copy/"
copy=$(since "$started")

awk -v sky_null="${null_fps[sky]}" -v tunnel_null="${null_fps[tunnel]}" -v sky="${part_fps[sky]}" \
    -v tunnel="${part_fps[tunnel]}" -v startup="$startup" -v bytes="$bytes" -v frames="$frames" \
    -v join="$join" -v joined_bytes="$joined_bytes" -v music_time="$music_time" -v music_length="$music_length" -v copy="$copy" '
function hms(s) { return s >= 3600 ? sprintf("%.1f h", s / 3600) : s >= 60 ? sprintf("%.0f min", s / 60) : sprintf("%.0f s", s) }
BEGIN {
    total = 300 * 60                       # frames of five minutes at 60 fps
    fps = 2 / (1 / sky + 1 / tunnel)       # half the frames in each scene
    per_frame = bytes / (2 * frames)       # bytes of one encoded 4K frame (2 scenes x 2 parts x frames/2)
    video = total * per_frame
    # Joining opens and probes every segment (160 in the measure), copies the video once and
    # encodes the music once for five minutes; the copy counted at the rate of the disk.
    per_segment = join / 160
    disk = joined_bytes / copy
    link = 117e6                           # 1 Gbit/s Ethernet, bytes a second: on paper
    printf "| measured on this machine | |\n|---|---|\n"
    printf "| sky at 3840x2160, read back only | %.3f fps |\n| tunnel at 3840x2160, read back only | %.3f fps |\n", sky_null, tunnel_null
    printf "| sky as a farm part (H.264 segment) | %.3f fps |\n| tunnel as a farm part | %.3f fps |\n", sky, tunnel
    printf "| a part'"'"'s start-up (music, shaders, encoder) | %.1f s |\n", startup
    printf "| one encoded 4K frame | %.0f KB |\n", per_frame / 1000
    printf "| join without encoding again (160 segments, %.0f MB) | %.2f s a segment |\n", joined_bytes / 1e6, per_segment
    printf "| the music encoded for the join | %.1f s for %.0f s |\n", music_time, music_length
    printf "| copy of segments (rsync, disk to disk) | %.0f MB/s |\n\n", joined_bytes / copy / 1e6
    printf "| five minutes at 4K60 (18000 frames, %.1f GB) | 1 host | 8 hosts | 64 hosts |\n|---|---|---|---|\n", video / 1e9
    for (i = 0; i < 3; i++) {
        hosts = i == 0 ? 1 : i == 1 ? 8 : 64
        parts = 4 * hosts
        render[i] = total / fps / hosts + startup * parts / hosts
        send[i] = hosts == 1 ? 0 : video / link   # every segment comes back over one link
        join_total[i] = per_segment * parts + video / disk + music_time * 300 / music_length
        sum[i] = render[i] + send[i] + join_total[i]
    }
    printf "| rendering and encoding (4 parts a host, each with its start-up) | %s | %s | %s |\n", hms(render[0]), hms(render[1]), hms(render[2])
    printf "| segments back over 1 Gbit/s (at worst after the last part) | - | %s | %s |\n", hms(send[1]), hms(send[2])
    printf "| join and music | %s | %s | %s |\n", hms(join_total[0]), hms(join_total[1]), hms(join_total[2])
    printf "| wall time | %s | %s | %s |\n", hms(sum[0]), hms(sum[1]), hms(sum[2])
}'
