// velkra-synth: renders the demo's music to a 16-bit stereo 44.1 kHz WAV file and prints the
// arrangement (sections in bars, seconds and sync rows) and the mastering figures.
// The output depends on nothing but this code: no clock, no environment, seeded noise only.
// The file is written once the music is rendered, whole or not at all: until then, and after any
// failure or signal, an older file of that name stays as it was.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_writer.h"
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

const char* const USAGE = "usage: velkra-synth OUTPUT.wav";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "velkra-synth: %s; %s (--help for more)\n", problem.c_str(), USAGE);
    return 2;
}

int writeError(const std::string& problem) {
    std::fprintf(stderr, "velkra-synth: %s\n", problem.c_str());
    return 1;
}

// Writes the WAV with the signals that end a program held back, so that one arriving meanwhile
// ends it after the rename rather than between the temporary file's creation and its removal.
bool writeWavWhole(const std::string& path, const std::vector<int16_t>& pcm, std::string& error) {
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&ending, signal);
    }
    sigprocmask(SIG_BLOCK, &ending, &before);
    const bool written = synth::writeWav(path, pcm, synth::SAMPLE_RATE, error);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv);
    std::string path;
    while (line.next()) {
        if (line.word() == "--help" || line.word() == "-h") {
            std::printf("%s\n"
                        "Renders the demo's music into OUTPUT.wav (16-bit stereo, 44.1 kHz) and prints the\n"
                        "arrangement and the mastering figures. The file is the same on every run.\n"
                        "Exit status: 0 written, 1 the file cannot be written, 2 a usage error.\n",
                        USAGE);
            return 0;
        }
        if (line.isOption()) {
            return usageError(line.unexpected());
        }
        if (!path.empty()) {
            return usageError("one output file only");
        }
        path = line.word();
    }
    if (path.empty()) {
        return usageError("no output file");
    }
    // Fail before the render, not after it, when the output cannot be written; nothing is
    // written yet, so an older file stays as it is until the new one is whole.
    std::string error;
    if (!checkWritable(path, error)) {
        return writeError(error);
    }
    printArrangement();
    synth::Stereo mix = synth::renderSong();
    synth::MasterResult result = synth::master(mix, TARGET_LUFS, CEILING_DB);
    std::printf("gain %+.2f dB, loudness %.2f LUFS, peak %.2f dBFS, %.3f s\n", result.gainDb, result.loudness,
                result.peak, static_cast<double>(mix.size()) / synth::SAMPLE_RATE);
    std::fflush(stdout);
    if (!writeWavWhole(path, synth::toPcm16(mix), error)) {
        return writeError(error);
    }
    return 0;
}
