# Sourced by the capture benchmarks: data folders for velkra-capture and its frame rate.
# Needs $capture (the velkra-capture to run) set by the caller for capture_fps.

# make_data_copies DATA DIR: DIR/real, a copy of the data folder as it is, and DIR/flat, a copy
# whose fragment shaders paint one constant colour and whose vertex shaders only pass the
# position through: the yardstick every figure is divided by.
make_data_copies() {
    cp -R "$1/." "$2/real"
    cp -R "$1/." "$2/flat"
    local f
    for f in "$2"/flat/*.frag; do
        [ -e "$f" ] || continue
        printf '%s\n' 'precision mediump float;' 'void main() { gl_FragColor = vec4(0.5, 0.25, 0.75, 1.0); }' >"$f"
    done
    for f in "$2"/flat/*.vert; do
        [ -e "$f" ] || continue
        printf '%s\n' 'attribute vec3 a_pos;' 'void main() { gl_Position = vec4(a_pos, 1.0); }' >"$f"
    done
}

# force_scene DIR INDEX: a track file holding INDEX from row 0 on (one step key), so the track
# "scene" chooses that scene in every frame. Layout: key count, then row, value and type, little-endian.
force_scene() {
    local value
    case $2 in
    0) value='\000\000\000\000' ;;
    1) value='\000\000\200\077' ;;
    esac
    printf "\\001\\000\\000\\000\\000\\000\\000\\000${value}\\000" >"$1/sync_scene.track"
}

# force_full_grid DIR: "tunnel:ball.r" held at 100, which fills every one of the 324 cells.
force_full_grid() {
    printf '\001\000\000\000\000\000\000\000\000\000\310\102\000' >"$1/sync_tunnel-3Aball.r.track"
}

# capture_fps DIR [OPTION...]: the frame rate in the capture's closing line, e.g. "240 frames in
# 8.00 s (30.0 fps)", of a --null capture at 60 fps ($seconds of music unless the options say).
capture_fps() {
    local out dir=$1
    shift
    out=$(cd "$dir" && "$capture" --null --duration "$seconds" --fps 60 "$@" 2>/dev/null) || {
        echo "velkra-capture failed in $dir: $out" >&2
        exit 1
    }
    sed -n 's/.*(\([0-9.]*\) fps).*/\1/p' <<<"$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
