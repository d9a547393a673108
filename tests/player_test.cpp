// Player against real Ogg files (sox + oggenc) and SDL's real audio drivers: decoding compared with
// oggdec, the byte stream SDL's disk driver received, the playback clock, seeking, the pause flag,
// and the fatal paths through a real child process.
#include "child_mode.h"
#include "music_fixture.h"
#include "player.h"
#include "process.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// The child constructs a Player on the file it was given, so its standard output holds only what
// the player printed.
const int _playerChild = childMode("VELKRA_PLAYER_CHILD", [](const std::string& file) {
    SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER); // a failure here must surface in the player
    {
        Player player(file);
    }
    SDL_Quit();
});

void run(const std::vector<std::string>& argv) {
    ProcessResult r = runProcess(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
}

uint32_t le(const std::string& s, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    }
    return v;
}

// What oggdec makes of the file: its WAV header's rate and channels, and the samples.
Pcm oggdec(const TempDir& dir, const std::string& ogg) {
    const std::string wav = dir.file("oggdec.wav");
    run({"oggdec", "-Q", "-o", wav, ogg});
    const std::string s = readFile(wav);
    Pcm pcm;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const uint32_t size = le(s, at + 4, 4);
        if (id == "fmt ") {
            pcm.channels = static_cast<int>(le(s, at + 10, 2));
            pcm.rate = static_cast<int>(le(s, at + 12, 4));
        } else if (id == "data") {
            const size_t n = std::min<size_t>(size, s.size() - at - 8) / 2;
            pcm.samples.resize(n);
            std::memcpy(pcm.samples.data(), s.data() + at + 8, n * 2);
        }
        at += 8 + size + (size & 1);
    }
    return pcm;
}

// Checks that the disk driver's file is silence while the device sat paused (whole device buffers),
// then exactly `music`, then nothing but silence.
void expectStream(const std::string& stream, const std::string& music, int frameBytes) {
    const size_t buffer = static_cast<size_t>(Player::DEVICE_FRAMES) * frameBytes;
    const size_t firstSound = std::min(stream.find_first_not_of('\0'), stream.size());
    const size_t start = music.empty() ? 0 : firstSound / buffer * buffer;
    ASSERT_GE(stream.size(), start + music.size()) << "the device received less than the music";
    EXPECT_TRUE(stream.compare(start, music.size(), music) == 0) << "the device received other bytes";
    EXPECT_EQ(stream.find_first_not_of('\0', start + music.size()), std::string::npos)
        << "sound after the end of the music";
}

class PlayerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { music = std::make_unique<TempDir>(); }
    static void TearDownTestSuite() { music.reset(); }
    void TearDown() override { SDL_Quit(); }

    // SDL up with the given driver; the disk driver writes to streamFile at one buffer per delay.
    void startAudio(const char* driver, int diskDelayMs = 5) {
        ASSERT_TRUE(::startAudio(driver, streamFile(), diskDelayMs));
    }
    std::string streamFile() const { return dir.file("stream.raw"); }

    // Plays to the end, closes the device and returns what it received.
    std::string playToEnd(std::unique_ptr<Player> player) {
        player->play();
        EXPECT_TRUE(waitFor([&] { return !player->isPlaying(); }, 60.0)) << "the player never paused itself";
        player.reset();
        return readFile(streamFile());
    }

    static std::unique_ptr<TempDir> music;
    TempDir dir;
};
std::unique_ptr<TempDir> PlayerTest::music;

struct MusicCase {
    const char* name;
    int rate;
    int channels;
    int frames;
};

const MusicCase _musicCases[] = {
    {"stereo44k_4blocks", 44100, 2, 2048 * 4},
    {"mono22k_4blocks_100", 22050, 1, 2048 * 4 + 100},
    {"stereo22k_short", 22050, 2, 1500},
    {"mono44k_1block", 44100, 1, 2048},
    // What velkra plays: 1, 2, 4, 7 and 8 channels at the common rates, each with the exact stream.
    {"mono48k", 48000, 1, 2048 * 2 + 33},
    {"mono96k", 96000, 1, 2048 * 3},
    {"stereo48k", 48000, 2, 2048 * 2 + 5},
    {"stereo96k", 96000, 2, 2048 * 3 + 1},
    {"quad22k", 22050, 4, 2048 * 2 + 17},
    {"quad44k", 44100, 4, 2048 * 2},
    {"quad48k", 48000, 4, 2048 + 900},
    {"quad96k", 96000, 4, 2048 * 3 + 2},
    // 6 channels are refused (see the decoder's test); 7 and 8 play, in SDL's channel order.
    {"seven48k", 48000, 7, 2048 * 2 + 9},
    {"eight44k", 44100, 8, 2048 * 2},
    {"eight96k", 96000, 8, 2048 * 3 + 11},
};

// Channel order: oggdec writes WAV order, which is also SDL's; Vorbis has its own. Entry i is the
// Vorbis channel heard on WAV channel i.
//   7: Vorbis FL FC FR SL SR RC LFE     WAV FL FR FC LFE BC SL SR
//   8: Vorbis FL FC FR SL SR RL RR LFE  WAV FL FR FC LFE BL BR SL SR
std::vector<int> wavOrder(int channels) {
    if (channels == 7) {
        return {0, 2, 1, 6, 5, 3, 4};
    }
    if (channels == 8) {
        return {0, 2, 1, 7, 5, 6, 3, 4};
    }
    std::vector<int> same(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        same[static_cast<size_t>(c)] = c;
    }
    return same;
}

Pcm inWavOrder(const Pcm& vorbisOrder) {
    Pcm pcm = vorbisOrder;
    const std::vector<int> order = wavOrder(pcm.channels);
    for (size_t f = 0; f < static_cast<size_t>(pcm.frames()); ++f) {
        for (int c = 0; c < pcm.channels; ++c) {
            pcm.samples[f * pcm.channels + c] = vorbisOrder.samples[f * pcm.channels + order[static_cast<size_t>(c)]];
        }
    }
    return pcm;
}

// A tone of its own on every channel from the third on (sox repeats the list over the channels
// otherwise), so that two channels put in each other's place change the stream.
std::vector<std::string> ownTones(int channels) {
    std::vector<std::string> synth = {"sine", "440", "square", "3000"};
    for (int c = 2; c < channels; ++c) {
        synth.insert(synth.end(), {"sine", std::to_string(170 * c + 300)});
    }
    return synth;
}

TEST_F(PlayerTest, DecodesLikeOggdecAndTheDeviceReceivesExactlyTheMusic) {
    for (const MusicCase& c : _musicCases) {
        SCOPED_TRACE(c.name);
        const std::string ogg = makeOgg(*music, c.name, c.rate, c.channels, c.frames, ownTones(c.channels));
        const Pcm decoded = inWavOrder(stbDecode(ogg));
        ASSERT_EQ(decoded.rate, c.rate);
        ASSERT_EQ(decoded.channels, c.channels);
        ASSERT_EQ(decoded.frames(), c.frames);
        // oggdec's surround output is not in WAV order, so the values are compared up to stereo; the
        // surround order is the literal table above.
        if (c.channels <= 2) {
            const Pcm reference = oggdec(*music, ogg);
            ASSERT_EQ(reference.rate, c.rate);
            ASSERT_EQ(reference.channels, c.channels);
            ASSERT_EQ(decoded.samples.size(), reference.samples.size());
            int worst = 0;
            for (size_t i = 0; i < decoded.samples.size(); ++i) {
                worst = std::max(worst, std::abs(decoded.samples[i] - reference.samples[i]));
            }
            EXPECT_LE(worst, 1);
        }

        startAudio("disk");
        auto player = std::make_unique<Player>(ogg);
        EXPECT_EQ(player->getSampleRate(), c.rate);
        EXPECT_EQ(player->getChannels(), c.channels);
        EXPECT_EQ(player->getSampleCount(), c.frames);
        EXPECT_FALSE(player->isPlaying());
        expectStream(playToEnd(std::move(player)), decoded.bytes(), c.channels * 2);
        SDL_Quit();
    }
}

TEST_F(PlayerTest, SetTimeStartsFromTheGivenFrameClampedToTheMusic) {
    const std::string ogg = makeOgg(*music, "seek", 22050, 2, 2048 * 3 + 7, {"sine", "440", "square", "3000"});
    const Pcm decoded = stbDecode(ogg);
    const int n = decoded.frames();
    struct SeekCase {
        float seconds;
        int firstFrame;
    } cases[] = {
        {-1.0f, 0},
        {-INFINITY, 0},
        {NAN, 0},
        // The first frame at or after the time, never one before it: 0.1f is 0.100000001 s, a
        // hair past frame 2205.
        {0.1f, 2206},
        {2205.5f / 22050.0f, 2206}, // 2205.49995 frames
        {static_cast<float>(n) / 22050.0f, n},
        {1000.0f, n},
        {1e30f, n},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        startAudio("disk");
        auto player = std::make_unique<Player>(ogg);
        player->setTime(c.seconds);
        const std::string rest = decoded.bytes().substr(static_cast<size_t>(c.firstFrame) * 4);
        expectStream(playToEnd(std::move(player)), rest, 4);
        SDL_Quit();
    }
}

// The test's own milliseconds for the player's clock, stepped by hand.
std::atomic<uint32_t> _fakeTicks{0};
uint32_t fakeTicks() { return _fakeTicks.load(); }

TEST_F(PlayerTest, TimeIsPositionPlusClockCappedAtOneBuffer) {
    const int rate = 8000;
    const float cap = 2048.0f / rate; // 0.256 s
    const std::string ogg = makeOgg(*music, "clock", rate, 1, 2048 * 4 + 100, {"sine", "300"});
    startAudio("disk");
    auto player = std::make_unique<Player>(ogg);
    // The device stays paused, so only the test moves the clock: position 4000 frames = 0.5 s.
    const struct {
        uint32_t start;
        uint32_t laterMs;
        float time;
    } cases[] = {
        {1000, 0, 0.5f},           {1000, 100, 0.6f},           {1000, 255, 0.755f},
        {1000, 256, 0.5f + cap},   {1000, 300, 0.5f + cap},     {1000, 1000000, 0.5f + cap},
        {0xFFFFFFF0u, 100, 0.6f}, // the tick counter wraps between the seek and the read
        {0xFFFFFFF0u, 5000, 0.5f + cap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.laterMs) + " ms");
        _fakeTicks = c.start;
        player->setTickSource(fakeTicks);
        player->setTime(0.5f);
        EXPECT_EQ(player->getPosition(), 4000);
        _fakeTicks = c.start + c.laterMs;
        EXPECT_NEAR(player->getTime(), c.time, 1e-5f);
    }
    player.reset();
    SDL_Quit();

    // With SDL's ticks and the real driver the clock moves on: a time beyond one buffer comes only
    // from a callback.
    startAudio("disk");
    player = std::make_unique<Player>(ogg);
    EXPECT_LE(player->getTime(), cap) << "before the first callback";
    player->play();
    EXPECT_TRUE(waitFor([&] { return player->getTime() > cap; }, 30.0)) << "no callback";
    EXPECT_GT(player->getPosition(), 0);
    player.reset();
    SDL_Quit();

    // Played to the end: position = length, clock part = cap, for good.
    startAudio("disk");
    player = std::make_unique<Player>(ogg);
    player->play();
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 60.0));
    std::this_thread::sleep_for(std::chrono::duration<float>(cap * 1.5f));
    const float end = static_cast<float>(player->getSampleCount()) / rate + cap;
    EXPECT_FLOAT_EQ(player->getTime(), end);
    // A play after the end only produces silence and pauses again; the time does not move.
    player->play();
    EXPECT_TRUE(waitFor([&] { return !player->isPlaying(); }, 30.0));
    EXPECT_FLOAT_EQ(player->getTime(), end);
}

TEST_F(PlayerTest, PlayPauseAndToggleFollowTheDevice) {
    // Long enough that the music cannot end while the flags are checked.
    const std::string ogg = makeOgg(*music, "long", 8000, 1, 8000 * 60, {"sine", "300"});
    startAudio("dummy");
    Player player(ogg);
    EXPECT_FALSE(player.isPlaying());
    player.toggle();
    EXPECT_TRUE(player.isPlaying());
    player.toggle();
    EXPECT_FALSE(player.isPlaying());
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
}

// Mostly a ThreadSanitizer target: the callback runs back to back (disk driver, 1 ms pace, output
// thrown away) while the main thread reads the clock and levels and seeks all the time.
TEST_F(PlayerTest, ReadersAndSeeksRunBesideTheCallback) {
    const int rate = 8000;
    const std::string ogg = makeOgg(*music, "race", rate, 2, rate * 60, {"sine", "300", "sine", "500"});
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER), 0) << SDL_GetError();
    Player player(ogg);
    const float end = static_cast<float>(player.getSampleCount() + Player::DEVICE_FRAMES) / rate;
    player.play();
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    unsigned seed = 1;
    int seekFrame = 0;
    int callbacksSeen = 0; // batches after which the position moved away from the latest seek
    while (std::chrono::steady_clock::now() < stop) {
        for (int i = 0; i < 1000; ++i) {
            const float t = player.getTime();
            ASSERT_GE(t, 0.0f);
            ASSERT_LE(t, end);
            ASSERT_TRUE(std::isfinite(player.getFftBass()));
            ASSERT_TRUE(std::isfinite(player.getFftTreble()));
        }
        if (player.getPosition() != seekFrame) {
            ++callbacksSeen;
        }
        seed = seed * 1103515245u + 12345u;
        player.setTime(static_cast<float>(seed % 30000) / 1000.0f);
        seekFrame = player.getPosition();
        if (!player.isPlaying()) {
            player.play();
        }
    }
    EXPECT_GE(callbacksSeen, 10) << "the callback hardly ran beside the readers";
}

// Callbacks back to back while the main thread reads the clock without a break: the position and the
// tick of one callback always go together, so the time never steps back while nothing seeks.
TEST_F(PlayerTest, TimeNeverGoesBackWhilePlaying) {
    const int rate = 8000;
    const std::string ogg = makeOgg(*music, "steady", rate, 1, rate * 120, {"sine", "300"});
    startAudio("disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    Player player(ogg);
    player.play();
    float previous = player.getTime();
    float worstStepBack = 0.0f;
    int positions = 0;
    int32_t lastPosition = player.getPosition();
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (player.isPlaying() && std::chrono::steady_clock::now() < stop) {
        const float t = player.getTime();
        worstStepBack = std::max(worstStepBack, previous - t);
        previous = t;
        const int32_t position = player.getPosition();
        positions += position != lastPosition;
        lastPosition = position;
    }
    EXPECT_GE(positions, 100) << "too few callbacks to race with";
    EXPECT_LE(worstStepBack, 0.001f) << "the time went back";
}

TEST_F(PlayerTest, MusicThatCannotBeDecodedEndsTheProgramBeforeTheDeviceOpens) {
    const std::string valid = makeOgg(*music, "valid", 22050, 1, 3000, {"sine", "440"});
    writeFile(dir.file("empty.ogg"), "");
    std::string noise;
    for (int i = 0; i < 5000; ++i) {
        noise += static_cast<char>((i * 7919 + 13) * 31 % 251);
    }
    writeFile(dir.file("noise.ogg"), noise);
    run({"sox", "-r", "22050", "-n", "-b", "16", dir.file("tone.wav"), "synth", "0.2", "sine", "440"});
    std::rename(dir.file("tone.wav").c_str(), dir.file("wav.ogg").c_str());

    for (const std::string name : {"missing.ogg", "empty.ogg", "noise.ogg", "wav.ogg"}) {
        SCOPED_TRACE(name);
        ProcessResult r = runAsChild(dir.path(), {{"VELKRA_PLAYER_CHILD", name},
                                                  {"SDL_AUDIODRIVER", "disk"},
                                                  {"SDL_DISKAUDIOFILE", streamFile()}});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "Failed to load music " + name + "\n");
        EXPECT_FALSE(std::ifstream(streamFile()).good()) << "the audio device was opened";
    }

    // The same child on a good file plays nothing, opens the device and ends normally.
    ProcessResult ok = runAsChild(
        "", {{"VELKRA_PLAYER_CHILD", valid}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", streamFile()}});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.out, "");
    EXPECT_TRUE(std::ifstream(streamFile()).good());

    ProcessResult noDevice =
        runAsChild("", {{"VELKRA_PLAYER_CHILD", valid}, {"SDL_AUDIODRIVER", "no-such-driver"}});
    EXPECT_EQ(noDevice.exitCode, 1);
    EXPECT_EQ(noDevice.out, "Failed to get required audio format!\n");
}

} // namespace
