#!/usr/bin/env bash
# Checks the demo's data folder against the program: every track and shader file it reads is
# there, the committed track files are exactly what data/demo.tracks builds (none stale), the
# track tool finds nothing damaged, the cuts and flashes sit on the music's grid, and a capture
# of the whole demo, one frame a second, has no black and no frozen stretch.
# Usage: bash tests/data_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

demo_paths "$1" "$2"
tracks_tool="$build/velkra-tracks"
make_tmp data

# Every track the program asks for, in the order it asks: the composition, the sky scene with the
# uniforms of "sky.frag", the tunnel scene, the test scene.
track_names=(
    scene post:whiteout post:fft_bass post:fft_treble post:rbs
    sky:gain sky:mult sky:clouds.x sky:clouds.z sky:tunnel.a
    sky:sunpos.x sky:sunpos.y
    sky:lcolor.r sky:lcolor.g sky:lcolor.b sky:hcolor.r sky:hcolor.g sky:hcolor.b
    sky:hccol.r sky:hccol.g sky:hccol.b sky:lccol.r sky:lccol.g sky:lccol.b
    tunnel:ball1.x tunnel:ball1.y tunnel:ball.r tunnel:cube_rot.x tunnel:cube_rot.y
    test
)
# Every other file the program reads from its data folder.
data_files=(
    music.ogg post.frag sky.frag rays.frag tunnel.vert tunnel.frag
    tunnel2.vert tunnel2.frag cube.vert cube.frag gaussxy.frag tunnelpost.frag fs.frag
)

# The track file name of a track: letters, digits, "." and "_" stay, any other byte becomes "-"
# and two upper-case hex digits.
track_file() {
    local name=$1 out="sync_" c i
    for ((i = 0; i < ${#name}; i++)); do
        c=${name:i:1}
        case $c in
        [A-Za-z0-9._]) out+=$c ;;
        *) out+=$(printf -- '-%02X' "'$c") ;;
        esac
    done
    echo "$out.track"
}

# A track file that exists and holds at least one key (its first 4 bytes are the key count).
has_keys() {
    [ -f "$1" ] && [ "$(od -An -td4 -N4 "$1" | tr -d ' ')" -gt 0 ] 2>/dev/null
}

missing=()
for name in "${track_names[@]}"; do
    has_keys "$data/$(track_file "$name")" || missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] || echo "tracks without a file or keys: ${missing[*]}"
check "a track file with keys for each of the ${#track_names[@]} tracks the program reads" test ${#missing[@]} -eq 0

missing=()
for f in "${data_files[@]}"; do
    [ -s "$data/$f" ] || missing+=("$f")
done
[ ${#missing[@]} -eq 0 ] || echo "missing: ${missing[*]}"
check "music and every shader file the program reads" test ${#missing[@]} -eq 0

report=$("$tracks_tool" check "$data")
status=$?
[ -z "$report" ] || echo "$report"
check "velkra-tracks check data exits 0" test $status -eq 0

# The committed track files are the build of the script, byte for byte, and no others.
mkdir "$tmp/built"
"$tracks_tool" build "$data/demo.tracks" --out "$tmp/built" >/dev/null
check "data/demo.tracks builds" test $? -eq 0
differ=()
for f in "$tmp"/built/sync_*.track; do
    cmp -s "$f" "$data/$(basename "$f")" || differ+=("$(basename "$f")")
done
[ ${#differ[@]} -eq 0 ] || echo "differ from the build (rebuild data/demo.tracks): ${differ[*]}"
check "every built track file matches the one in data/" test ${#differ[@]} -eq 0
stale=()
for f in "$data"/sync_*.track; do
    [ -e "$tmp/built/$(basename "$f")" ] || stale+=("$(basename "$f")")
done
[ ${#stale[@]} -eq 0 ] || echo "not in the script: ${stale[*]}"
check "no track file in data/ without its track in the script" test ${#stale[@]} -eq 0

# Keys of a track file as "row value" lines.
keys() { "$tracks_tool" dump "$1" | awk '$1 ~ /^-?[0-9]+$/ { print $1, $2 }'; }

# Scene cuts land on half-phrases (128 rows = 4 bars) and choose one of the two scenes; the dump must
# hold keys for that to mean anything, at least one cut from one scene to the other.
scene_keys=$(keys "$data/sync_scene.track" | wc -l)
check "the scene track dumps its keys ($scene_keys)" [ "$scene_keys" -ge 2 ]
bad=$(keys "$data/sync_scene.track" | awk '$1 % 128 != 0 || $2 < 0 || $2 >= 2')
[ -z "$bad" ] || echo "scene keys off the grid or out of range: $bad"
check "scene keys on multiples of 128 rows, values 0 to 2" test -z "$bad"

# Both drops (rows 512 and 1536) open with a strong flash.
for row in 512 1536; do
    check "flash at row $row" awk -v r=$row '$1 == r && $2 >= 0.8 { found = 1 } END { exit !found }' \
        <(keys "$data/sync_post-3Awhiteout.track")
done

# The whole demo, one frame a second: none almost black (the music's last half second fades
# out, after the last frame taken) and no four seconds in a row without visible change.
if [ ! -x "$capture" ]; then
    fail "$capture is not built"
else
    (cd "$data" && "$capture" --fps 1 --out "$tmp/frames" >"$tmp/capture.log" 2>&1)
    status=$?
    [ $status -eq 0 ] || cat "$tmp/capture.log"
    check "velkra-capture renders the demo" test $status -eq 0
    mkdir -p "$tmp/frames"
    dark=()
    still=0
    longest_still=0
    previous=
    for f in "$tmp"/frames/frame_*.png; do
        [ -e "$f" ] || break
        second=$((10#$(basename "$f" .png | tr -dc 0-9)))
        # Mean luminance 0..1, and the mean difference to the frame before on 60 x 34 thumbnails,
        # which averages the film grain away.
        mean=$(convert "$f" -colorspace gray -format '%[fx:mean]' info:)
        awk -v m="$mean" 'BEGIN { exit !(m < 0.05) }' && dark+=("${second}s:$mean")
        if [ -n "$previous" ]; then
            change=$(convert "$previous" "$f" -resize 60x34! -compose difference -composite \
                -colorspace gray -format '%[fx:mean]' info:)
            if awk -v c="$change" 'BEGIN { exit !(c < 0.005) }'; then
                still=$((still + 1))
                [ $still -gt $longest_still ] && longest_still=$still
            else
                still=0
            fi
        fi
        previous=$f
    done
    frames=$(ls "$tmp"/frames | wc -l)
    echo "$frames frames; dark: ${dark[*]:-none}; longest run of unchanged seconds: $longest_still"
    check "a frame for each second of the music" test "$frames" -ge 99
    check "no frame almost black" test ${#dark[@]} -eq 0
    check "no four seconds without change" test $longest_still -lt 4
fi

finish
