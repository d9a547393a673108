#!/usr/bin/env bash
# Checks the committed music, data/music.ogg: format, length, that it starts at once and that its
# drops land on the beat grid, its decoded peak and its loudness; and, when the generator is built,
# that it renders the same bytes twice and that the committed file is its render.
# Usage: bash tests/music_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

build=$1
src=$2
ogg="$src/data/music.ogg"

# Numeric tests on the decimal numbers the tools print.
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
between() { awk -v a="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(a >= lo && a <= hi) }'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

# RMS level (dBFS, -200 for digital silence) of the first channel between two times, through an
# optional filter.
level() {
    local from=$1 to=$2 filter=${3:-anull}
    ffmpeg -hide_banner -nostats -i "$ogg" -af "pan=mono|c0=c0,atrim=$from:$to,$filter,astats=metadata=0" \
        -f null - 2>&1 | awk '/RMS level dB/ { print ($NF == "-inf" ? -200 : $NF); exit }'
}

check "$ogg exists" test -f "$ogg" || finish

stream=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels,sample_rate \
    -of default=noprint_wrappers=1 "$ogg")
duration=$(ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$ogg")
echo "stream: $(echo "$stream" | tr '\n' ' ')duration=$duration s"
check "Ogg Vorbis" grep -qx "codec_name=vorbis" <<<"$stream"
check "stereo" grep -qx "channels=2" <<<"$stream"
check "44100 Hz" grep -qx "sample_rate=44100" <<<"$stream"
check "length within 90-150 s" between "$duration" 90 150

# Beat 0 is time 0: the music sounds from its first milliseconds, with no lead-in.
start=$(level 0 0.05)
echo "first 50 ms: $start dBFS RMS"
check "no silence at the start" above "$start" -40

# Each drop comes after a silent beat and opens with a kick on its first beat (bar 16 = 22.069 s,
# bar 48 = 66.207 s at 174 BPM): the lows jump there, not a few milliseconds off the grid.
for drop in 22.0690 66.2069; do
    before=$(level "$(plus $drop -0.040)" "$(plus $drop -0.005)" lowpass=f=150)
    after=$(level "$drop" "$(plus $drop 0.035)" lowpass=f=150)
    echo "drop at $drop s: lows $before dBFS in the 35 ms before, $after dBFS in the 35 ms after"
    check "drop at $drop s lands on the beat (lows jump by 12 dB or more)" above "$after" "$(plus "$before" 12)"
done

peak=$(ffmpeg -hide_banner -nostats -i "$ogg" -af astats=metadata=0 -f null - 2>&1 |
    awk '/Overall/ { overall = 1 } overall && /Peak level dB/ { print $NF; exit }')
report=$(ffmpeg -hide_banner -nostats -i "$ogg" -filter_complex ebur128=peak=true:framelog=verbose -f null - 2>&1)
loudness=$(awk '/I:/ { value = $2 } END { print value }' <<<"$report")
truePeak=$(awk '/Peak:/ { value = $2 } END { print value }' <<<"$report")
echo "decoded peak $peak dBFS, true peak $truePeak dBFS, integrated loudness $loudness LUFS"
check "decoded peak below -1 dBFS" above -1 "$peak"
check "integrated loudness within -14 +/- 1.5 LUFS" between "$loudness" -15.5 -12.5

# The generator must not depend on the clock or anything else outside its code.
if [ -x "$build/velkra-synth" ]; then
    make_tmp music
    "$build/velkra-synth" "$tmp/a.wav" >/dev/null && "$build/velkra-synth" "$tmp/b.wav" >/dev/null
    check "velkra-synth renders the same bytes twice" cmp -s "$tmp/a.wav" "$tmp/b.wav"
    # The committed file is today's render: its decoded samples against the render, as a
    # signal-to-noise ratio. Vorbis at quality 6 keeps this one about 24.5 dB apart; the same file
    # one sample late gives 14.6 dB, half a millisecond late 2.4 dB, and other notes leave a
    # difference about as loud as the music (near 0 dB). 15 dB lies below the codec's own error
    # with room for another encoder version. A mere level change of 1 dB stays above it (19 dB);
    # the loudness window above is the check for levels.
    oggdec -Q -o "$tmp/decoded.wav" "$ogg"
    rms() { sox "$@" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
    signal=$(rms "$tmp/a.wav")
    noise=$(rms -m -v 1 "$tmp/a.wav" -v -1 "$tmp/decoded.wav")
    snr=$(awk -v s="$signal" -v n="$noise" 'BEGIN { v = 999; if (n > 0) v = 20 * log(s / n) / log(10); printf "%.1f", v }')
    echo "data/music.ogg against today's render: SNR $snr dB (signal RMS $signal, difference RMS $noise)"
    check "data/music.ogg is what velkra-synth renders today (SNR $snr dB, at least 15)" above "$snr" 15
else
    echo "skip: $build/velkra-synth not built, determinism not checked"
fi

finish
