// velkra-synth: renders the demo's music to a 16-bit stereo 44.1 kHz WAV file and prints the
// arrangement (sections in bars, seconds and sync rows) and the mastering figures.
// The output depends on nothing but this code: no clock, no environment, seeded noise only.
#include <cstdio>
#include <string>

#include "debug.h"
#include "master.h"
#include "song.h"
#include "timeline.h"
#include "wav.h"

namespace {

constexpr double TARGET_LUFS = -14.0;
// Vorbis encoding adds small overshoots; a 2 dB margin keeps the decoded peak below -1 dBFS.
constexpr float CEILING_DB = -3.0f;

void printArrangement() {
    std::printf("%-8s %9s %17s %13s\n", "section", "bars", "seconds", "rows");
    for (const synth::Section& s : synth::arrangement()) {
        std::printf("%-8s %4d-%-4d %8.3f-%-8.3f %6.0f-%-6.0f %s\n", s.name, s.firstBar, s.endBar,
                    synth::barSeconds(s.firstBar), synth::barSeconds(s.endBar), synth::barRow(s.firstBar),
                    synth::barRow(s.endBar), s.plays);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        die("Usage: velkra-synth OUTPUT.wav");
    }
    const std::string path = argv[1];
    // Fail before the render, not after it, when the output cannot be written.
    if (!synth::writeWav(path, {}, synth::SAMPLE_RATE)) {
        die("Cannot write " + path + ".");
    }
    printArrangement();
    synth::Stereo mix = synth::renderSong();
    synth::MasterResult result = synth::master(mix, TARGET_LUFS, CEILING_DB);
    std::printf("gain %+.2f dB, loudness %.2f LUFS, peak %.2f dBFS, %.3f s\n", result.gainDb, result.loudness,
                result.peak, static_cast<double>(mix.size()) / synth::SAMPLE_RATE);
    if (!synth::writeWav(path, synth::toPcm16(mix), synth::SAMPLE_RATE)) {
        die("Cannot write " + path + ".");
    }
    return 0;
}
