/*
 * Turns a description of a sound into a WAV with sox and then into an Ogg file with oggenc, both
 * left in the caller's temporary folder. The file can then be decoded to samples with stb_vorbis,
 * while startAudio brings up SDL separately. Tool and SDL failures are recorded as non-fatal test
 * failures, so callers must still check the returned value.
 */
#include "music_fixture.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

bool run(const std::vector<std::string>& argv) {
    const ProcessResult r = runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.exitCode == 0;
}

} // namespace

std::string makeOgg(const TempDir& dir, const OggSpec& spec) {
    return makeOgg(dir, spec.name, spec.rate, spec.channels, spec.frames, spec.synth, spec.effects, spec.oggencOptions);
}

std::string makeOgg(const TempDir& dir, const std::string& name, int rate, int channels, int frames,
                    const std::vector<std::string>& synth, const std::vector<std::string>& effects,
                    const std::vector<std::string>& oggencOptions) {
    const std::string wav = dir.file(name + ".wav");
    const std::string ogg = dir.file(name + ".ogg");
    // -D turns dithering off, so no random noise is added. The "s" suffix makes the length a
    // sample count: 44100 gives "44100s", not 44100 seconds.
    std::vector<std::string> argv = {"sox", "-D", "-r", std::to_string(rate), "-c", std::to_string(channels), "-n",
                                     "-b", "16", wav, "synth", std::to_string(frames) + "s"};
    argv.insert(argv.end(), synth.begin(), synth.end());
    argv.insert(argv.end(), effects.begin(), effects.end());
    argv.insert(argv.end(), {"gain", "-3"});
    std::vector<std::string> encode = {"oggenc", "-Q", "-o", ogg};
    encode.insert(encode.end(), oggencOptions.begin(), oggencOptions.end());
    encode.push_back(wav);
    // The encoder is not started when sox failed, as it would have no input.
    if (!run(argv) || !run(encode)) {
        return "";
    }
    return ogg;
}

Pcm stbDecode(const std::string& ogg) {
    Pcm pcm;
    short* data = nullptr;
    const int frames = stb_vorbis_decode_filename(ogg.c_str(), &pcm.channels, &pcm.rate, &data);
    if (frames >= 0) {
        // frames counts per channel: 100 stereo frames are 200 interleaved samples. A negative
        // count means failure and leaves samples empty.
        pcm.samples.assign(data, data + static_cast<size_t>(frames) * pcm.channels);
        std::free(data);
    }
    return pcm;
}

bool startAudio(const char* driver, const std::string& streamFile, int delayMs) {
    // SDL reads these variables while it opens audio, so they are set before SDL_Init.
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", streamFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    const bool up = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) == 0;
    EXPECT_TRUE(up) << SDL_GetError();
    return up;
}
