#!/usr/bin/env bash
# Renders one video of the demo over several machines: each part is `velkra-capture --part K/N`,
# run by GNU parallel over ssh on the hosts of a list (or on this machine without one), a failed
# part run again elsewhere; once every part is there, ffmpeg's concat demuxer joins the segments
# without encoding them again and the music goes over the whole once. Nothing is written under the
# video's name until then; the finished parts stay in a work folder, so running the same command
# again renders only the missing ones. See tools/farm/README.md.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: tools/farm/render.sh [--hosts FILE] [--parts N] [--jobs N] [--retries N] [--copy-data]
                            [--capture PROGRAM] [--data DIR] [--work DIR]
                            [--size WxH] [--fps N] [--start POS] [--duration POS] --video FILE
  --hosts FILE       GNU parallel's list of ssh logins, one host a line ([user@]host; ports and keys
                     from ssh's own config); without it the parts run on this machine
  --parts N          the number of parts (default: four for each host, eight here)
  --jobs N           parts at once on one host (default 1: one capture keeps every core busy)
  --retries N        tries of one part, each on another host where one is left (default 3)
  --copy-data        send the data folder with each part instead of finding it on the host at
                     the same path
  --capture PROGRAM  velkra-capture, at this path on every host (default: this checkout's build)
  --data DIR         the demo's data folder (default: this checkout's data)
  --work DIR         the finished parts (default: FILE.parts beside the video)
  --size, --fps, --start, --duration   as velkra-capture takes them
Exit status: 0 done, 1 a part failed every try (it is named) or the join failed, 2 a bad option,
130 or 143 stopped by SIGINT or SIGTERM (the parts stop on every host).
USAGE
}

say() { echo "render.sh: $*" >&2; }
bad() { say "$*"; exit 2; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
hosts="" parts="" jobs=1 tries=3 copy_data=0 video=""
capture="$here/build/velkra-capture"
data="$here/data"
work=""
options=()
start=0 duration=""
while [ $# -gt 0 ]; do
    option=$1
    case $option in
    -h | --help) usage; exit 0 ;;
    --copy-data) copy_data=1; shift; continue ;;
    --hosts | --parts | --jobs | --retries | --capture | --data | --work | --video | --size | --fps | --start | --duration) ;;
    *) bad "unknown option '$option' (see --help)" ;;
    esac
    [ $# -ge 2 ] || bad "$option needs a value"
    value=$2
    shift 2
    case $option in
    --hosts) hosts=$value ;;
    --parts) parts=$value ;;
    --jobs) jobs=$value ;;
    --retries) tries=$value ;;
    --capture) capture=$value ;;
    --data) data=$value ;;
    --work) work=$value ;;
    --video) video=$value ;;
    --size | --fps) options+=("$option" "$value") ;;
    --start) start=$value; options+=("$option" "$value") ;;
    --duration) duration=$value; options+=("$option" "$value") ;;
    esac
done

whole() { [[ $1 =~ ^[0-9]{1,6}$ ]] && [ "$1" -ge 1 ]; }
[ -n "$video" ] || bad "--video FILE is needed (see --help)"
case ${video,,} in
*.mp4) ext=mp4 ;;
*.webm) ext=webm ;;
*) bad "--video needs a file name ending in .mp4 or .webm, not '$video'" ;;
esac
whole "$jobs" || bad "--jobs needs a whole number from 1, not '$jobs'"
whole "$tries" || bad "--retries needs a whole number from 1, not '$tries'"
[ -z "$parts" ] || whole "$parts" || bad "--parts needs a whole number from 1, not '$parts'"
for tool in parallel ffmpeg; do
    command -v "$tool" >/dev/null || bad "$tool is needed (tools/deps.sh test installs it)"
done
if [ -n "$hosts" ]; then
    [ -r "$hosts" ] || bad "cannot read --hosts $hosts"
    hosts=$(realpath "$hosts")
    count=$(grep -cv '^[[:space:]]*\(#\|$\)' "$hosts" || true)
    [ "$count" -ge 1 ] || bad "--hosts $hosts names no host"
else
    count=1
    [ -n "$parts" ] || parts=8
fi
[ -n "$parts" ] || parts=$((4 * count))
[ -d "$data" ] || bad "--data $data is not a folder"
data=$(realpath "$data")
case $capture in /*) ;; *) capture=$(realpath -m "$capture") ;; esac
[ -n "$hosts" ] || [ -x "$capture" ] || bad "no velkra-capture at $capture (build it, or give --capture)"
out_dir=$(dirname "$video")
[ -d "$out_dir" ] || bad "cannot write $video: folder $out_dir does not exist"
video=$(realpath -m "$video")
[ -n "$work" ] || work=$video.parts
mkdir -p "$work" || bad "cannot make the work folder $work"
work=$(realpath "$work")

# Seconds of a position as velkra-capture reads it: seconds, or BAR:BEAT[:ROW] at 23.2 rows a
# second (32 a bar, 8 a beat). Only the music's seek needs it; the parts read the position itself.
seconds() {
    awk -v p="$1" 'BEGIN {
        n = split(p, f, ":")
        if (n == 1) { printf "%.6f", p } else { printf "%.6f", (f[1] * 32 + f[2] * 8 + (n > 2 ? f[3] : 0)) / 23.2 }
    }'
}

# A work folder belongs to one job: parts of other options would not make one video.
job="parts $parts video $ext options ${options[*]}"
if [ -e "$work/job" ] && [ "$(cat "$work/job")" != "$job" ]; then
    bad "$work holds the parts of another job ($(cat "$work/job")); remove it or give --work"
fi
echo "$job" >"$work/job"

segment() { echo "part-$1-of-$parts.$ext"; }
missing=()
for ((k = 1; k <= parts; k++)); do
    [ -s "$work/$(segment "$k")" ] || missing+=("$k")
done
say "$parts parts, $((parts - ${#missing[@]})) already rendered, ${#missing[@]} to render${hosts:+ on $count hosts}"

# One part: the capture writes its segment under a temporary name and renames it once whole, so a
# segment under its own name is a finished one, here or when it comes back from a host.
if [ "$copy_data" = 1 ] && [ -n "$hosts" ]; then
    data_there=$(basename "$data")
    # "/./": parallel puts what follows it under the job's folder on the host.
    send=(--transferfile "$(dirname "$data")/./$data_there")
else
    data_there=$data
    send=()
fi
command=$(printf '%q ' "$capture" --data "$data_there" "${options[@]}")
command+="--part {}/$parts --video $(segment '{}')"

status=0
if [ ${#missing[@]} -gt 0 ]; then
    runner=(parallel --jobs "$jobs" --retries "$tries" --joblog "$work/joblog" --tagstring "part {}/$parts")
    if [ -n "$hosts" ]; then
        # Each part in a folder of its own on its host, its segment brought back and the folder
        # removed; a host that dies takes its part with it, and the part is run again elsewhere.
        runner+=(--sshloginfile "$hosts" --workdir ... --return "$(segment '{}')" --cleanup "${send[@]}")
    fi
    [ -t 2 ] && runner+=(--bar)
    rm -f "$work/joblog"
    # In the background, so that a signal reaches this script at once and is passed on: parallel
    # ends its parts, here and, through ssh, on every host.
    (cd "$work" && exec "${runner[@]}" "$command" ::: "${missing[@]}") &
    runner_pid=$!
    stop() {
        trap '' INT TERM
        kill -TERM "$runner_pid" 2>/dev/null || true
        wait "$runner_pid" 2>/dev/null || true
        say "stopped by SIG$1; the finished parts stay in $work"
        exit $((128 + $2))
    }
    trap 'stop INT 2' INT
    trap 'stop TERM 15' TERM
    wait "$runner_pid" || status=$?
    trap - INT TERM
fi

# Every part that did not come back whole, with the host of its last try.
failed=0
for k in "${missing[@]}"; do
    [ -s "$work/$(segment "$k")" ] && continue
    failed=$((failed + 1))
    line=$(awk -F'\t' -v part="--part $k/$parts " 'index($9, part) { print $2 "\t" $7 "\t" $8 }' "$work/joblog" 2>/dev/null | tail -1)
    IFS=$'\t' read -r host exitval signal <<<"${line:-?	?	0}"
    [ "$host" = : ] && host=$(hostname)
    reason="exit status $exitval"
    [ "$signal" != 0 ] && reason="signal $signal"
    say "part $k/$parts failed $tries times, last on $host ($reason)"
done
if [ "$failed" -gt 0 ] || [ "$status" -ne 0 ]; then
    say "no video written; the finished parts stay in $work: the same command renders only the missing ones"
    exit 1
fi

# The join: the segments in order without encoding them again, and the music from the start for
# the length asked (to its end without --duration), encoded as velkra-capture encodes it.
list=$work/segments.txt
for ((k = 1; k <= parts; k++)); do echo "file '$(segment "$k")'"; done >"$list"
music=(-ss "$(seconds "$start")")
[ -n "$duration" ] && music+=(-t "$(seconds "$duration")")
if [ "$ext" = mp4 ]; then
    sound=(-c:a aac -b:a 192k -movflags +faststart -f mp4)
else
    sound=(-c:a libopus -b:a 160k -f webm)
fi
joined=$(mktemp "$(dirname "$video")/.render-XXXXXX")
trap 'rm -f "$joined"; say "stopped by SIGINT while joining; the parts stay in $work"; exit 130' INT
trap 'rm -f "$joined"; say "stopped by SIGTERM while joining; the parts stay in $work"; exit 143' TERM
if ! ffmpeg -hide_banner -nostats -loglevel error -y -f concat -i "file:$list" "${music[@]}" -i "file:$data/music.ogg" \
    -map 0:v:0 -map 1:a:0 -c:v copy "${sound[@]}" "file:$joined"; then
    rm -f "$joined"
    say "joining the parts failed; they stay in $work"
    exit 1
fi
# mktemp makes the file for its owner alone; the video gets the mode any new file would.
chmod "$(printf '%o' $((0666 & ~$(umask))))" "$joined"
mv -f "$joined" "$video"
# Only what this script put there: --work may name a folder that holds other things too.
for ((k = 1; k <= parts; k++)); do rm -f "$work/$(segment "$k")"; done
rm -f "$work/job" "$work/joblog" "$list"
rmdir "$work" 2>/dev/null || true
say "wrote $video from $parts parts"
