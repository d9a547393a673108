// The demo's music: decodes the whole Ogg Vorbis file at start-up, precomputes a bass and a treble
// level for every block of 2048 sample frames, and hands the decoded samples to SDL's audio device.
// It does not stream, resample, loop or measure the spectrum live; SDL converts to the hardware
// format itself.
// Threads: everything runs on the main thread except playerCallback, which SDL's audio thread calls.
// The callback touches only readPos and bytesLeft (read and written; setTime changes them under
// SDL's audio lock), playPos and lastCallbackTicks (written as atomics, read without a lock by the
// getters), and reads sampleCount and sampleFrameBytes, which are fixed before the device can run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class Player {
  public:
    static constexpr int DEVICE_FRAMES = 2048; // device buffer in sample frames; also caps getTime's clock part
    static constexpr int BLOCK_FRAMES = 2048;  // sample frames per spectrum analysis block

    // Told the loading progress, from 0.1 to 1, on the main thread while the constructor runs.
    using Progress = std::function<void(float)>;

    // Decodes the file, opens the audio device paused and analyses the spectrum, telling progress
    // (which may be empty) how far it is. A file that cannot be decoded or a device that cannot be
    // opened ends the program through die.
    Player(const std::string& fileName, const Progress& progress);
    ~Player(); // closes the audio device before the buffers are released
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play();
    void pause();
    void toggle();                // pauses a playing device, starts a paused or stopped one
    bool isPlaying() const;       // false after the callback found the music exhausted
    float getTime() const;        // seconds handed to the device, plus wall-clock time capped at one buffer
    void setTime(float seconds);  // moves the read position, clamped to 0 and the end
    float getFftBass() const;     // level of the block holding playPos
    float getFftTreble() const;

    int getChannels() const { return channels; }
    int getSampleRate() const { return sampleRate; }
    int getSampleCount() const { return sampleCount; } // decoded length in sample frames
    // Levels of the block holding sample frame `frame`: past the last whole block the last block's,
    // 0 when the music is shorter than one block.
    float getFftBassAt(int frame) const { return levelAt(fftBass, frame); }
    float getFftTrebleAt(int frame) const { return levelAt(fftTreble, frame); }

  private:
    int16_t* loadVorbisFile(const std::string& fileName, const Progress& progress);
    void computeFft(const int16_t* decoded, const Progress& progress);
    float levelAt(const float* table, int frame) const;
    static void playerCallback(void* userdata, uint8_t* stream, int len);

    int channels;
    int sampleFrameBytes;
    int sampleRate;
    int16_t* samples;     // interleaved, allocated by the decoder with malloc
    uint8_t* readPos;     // next byte for the device
    int sampleCount;
    int bytesLeft;        // from readPos to the end of the data
    std::atomic<int32_t> playPos;            // sample frames handed to the device
    std::atomic<uint32_t> lastCallbackTicks; // SDL ticks at the end of the latest callback with data
    float* fftBass;       // sampleCount / BLOCK_FRAMES entries
    float* fftTreble;
};
