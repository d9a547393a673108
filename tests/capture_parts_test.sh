#!/usr/bin/env bash
# velkra-capture --part on the demo's own data: the parts of a capture, written into one folder,
# are the whole capture's frames byte for byte, file names (the frames' numbers in a capture of
# the whole music) included, each frame rendered by one part only; at 60 and at 30 fps, from a
# start on a frame of the rate and from one between two frames of it. 4 s across the drop (the
# sky, then the tunnel), at a small size.
# Usage: bash tests/capture_parts_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

demo_paths "$1" "$2"
make_tmp capture-parts

# shot LOG ARGS...: one capture in the data folder; its output is shown only when it fails.
shot() {
    local log=$1
    shift
    if ! (cd "$data" && "$capture" --size 320x180 "$@") >"$log" 2>&1; then
        cat "$log"
        return 1
    fi
}

# Each case: the rate, the start, the first frame's number (start x rate, or the frame before it)
# and the frame count. 20 + 1/60 s lies on a frame at 60 fps and halfway between two at 30.
cases=(
    "60 19.5 1170 240"
    "30 20.0166666667 600 120"
)
for case in "${cases[@]}"; do
    read -r fps start first count <<<"$case"
    name="$fps fps from $start s"
    whole=$tmp/whole-$fps parts=$tmp/parts-$fps
    shot "$tmp/whole-$fps.log" --fps "$fps" --start "$start" --duration 4 --out "$whole" ||
        { fail "$name: the whole capture"; continue; }
    rendered=0
    for k in 1 2 3; do
        shot "$tmp/part$k-$fps.log" --fps "$fps" --start "$start" --duration 4 --part "$k/3" --out "$parts" ||
            { fail "$name: part $k/3"; continue 2; }
        rendered=$((rendered + $(sed -n 's/^velkra-capture: \([0-9]*\) frames in .*/\1/p' "$tmp/part$k-$fps.log")))
    done
    names=$(cd "$whole" && ls)
    check "$name: $count frames from frame_$(printf %05d "$first").png" \
        test "$(echo "$names" | head -1) $(echo "$names" | wc -l)" = "frame_$(printf %05d "$first").png $count"
    check "$name: the three parts rendered $count frames between them, none twice" test "$rendered" = "$count"
    check "$name: the parts wrote the same file names as the whole" test "$(cd "$parts" && ls)" = "$names"
    differ=$(cd "$whole" && for f in *.png; do cmp -s "$f" "$parts/$f" || echo "$f"; done)
    check "$name: every frame of the parts equals the whole's byte for byte" test -z "$differ" ||
        echo "differ: $(echo "$differ" | head -5 | tr '\n' ' ')"
done

# One moment: --at gives the frame of a capture that runs through it.
shot "$tmp/at.log" --fps 60 --at 21.5 --out "$tmp/at.png" &&
    check "--at 21.5 is frame 1290 of the capture from 19.5 s" cmp -s "$tmp/at.png" "$tmp/whole-60/frame_01290.png"

finish
