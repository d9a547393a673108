// The demo's music: takes the whole Ogg Vorbis file decoded, with a bass and a treble level for
// every block of 2048 sample frames, from a MusicLoad (which does that work on worker threads), and
// hands the samples to SDL's audio device. It does not stream, resample, loop or measure the
// spectrum live; SDL converts to the hardware format itself.
// Threads: the player itself lives on the main thread, except playerCallback, which SDL's audio
// thread calls. The callback touches only readPos, bytesLeft, the fade and the loop bounds (read
// and written; setTime and setLoop change them under SDL's audio lock), clock (written as one
// atomic, read without a lock by the getters), and reads samples, channels, sampleCount and
// sampleFrameBytes, which are fixed before the device can run.
#pragma once

#include "waveform.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MusicLoad;

class Player {
  public:
    static constexpr int DEVICE_FRAMES = 2048; // device buffer in sample frames; caps getTime's clock part
    static constexpr int BLOCK_FRAMES = 2048;  // sample frames per spectrum analysis block

    // Whether the constructor opens the audio device; a player made with Device::Closed decodes
    // and analyses only, until openDevice (edit mode's reload keeps the old music playing meanwhile).
    enum class Device { Open, Closed };

    // Waits for the load (whoever shows its progress does so before), then opens the audio device
    // paused. A file that cannot be decoded or a device that cannot be opened ends the program
    // through die. The first form starts a load of the file itself.
    explicit Player(const std::string& fileName, Device device = Device::Open);
    explicit Player(MusicLoad& load, Device device = Device::Open);
    ~Player(); // closes the audio device before the buffers are released
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play();
    void pause();
    void toggle();                // pauses a playing device, starts a paused or stopped one
    bool isPlaying() const;       // false after the callback found the music exhausted
    float getTime() const;        // seconds handed to the device, plus wall-clock time capped at one buffer
    // Moves the read position, clamped to 0 and the end, and the clock with it, to the first sample
    // frame at or after that time: getTime() right after it is never less than the time asked for
    // (for a time single precision holds), so a seek to a row's start shows and plays that row.
    void setTime(double seconds);
    // Plays [start, end) over and over: the callback jumps back when it reaches end. An empty or
    // reversed span turns looping off. A jump heard while playing is cross-faded, with no click.
    void setLoop(float start, float end);
    void clearLoop();
    // Where the clock's milliseconds come from: SDL's ticks unless replaced (a test steps the time
    // itself). The clock starts over at the current position with the new source's time.
    using TickSource = uint32_t (*)();
    void setTickSource(TickSource source);
    void openDevice();            // opens the audio device paused for this player; dies when it cannot
    void closeDevice();           // harmless when closed; the music stays decoded
    int32_t getPosition() const;  // sample frames handed to the device
    float getFftBass() const;     // level of the block holding playPos
    float getFftTreble() const;

    int getChannels() const { return channels; }
    int getSampleRate() const { return sampleRate; }
    int getSampleCount() const { return sampleCount; } // decoded length in sample frames
    // Levels of the block holding sample frame `frame`: past the last whole block the last block's,
    // 0 when the music is shorter than one block.
    float getFftBassAt(int frame) const { return levelAt(fftBass, frame); }
    float getFftTrebleAt(int frame) const { return levelAt(fftTreble, frame); }
    const Waveform& getWaveform() const { return waveform; } // the music summarised for drawing

  private:
    static constexpr int FADE_FRAMES = 256; // cross-fade after a jump, about 6 ms at 44.1 kHz

    float levelAt(const std::vector<float>& table, int frame) const;
    static void playerCallback(void* userdata, uint8_t* stream, int len);
    void fill(uint8_t* stream, int len);  // the callback's work
    void copyOut(uint8_t* out, int n);    // n bytes from readPos, cross-faded while a fade runs
    void jumpTo(int offset);              // moves readPos, fading from where it was when playing
    int frameOffset(double seconds) const; // byte offset of the first frame at or after that time, clamped
    static uint64_t packClock(int32_t position, uint32_t ticks);

    int channels;
    int sampleFrameBytes;
    int sampleRate;
    std::vector<int16_t> samples; // interleaved; never resized while the device is open
    uint8_t* readPos;     // next byte for the device
    int sampleCount;
    int bytesLeft;        // from readPos to the end of the data
    // Sample frames handed to the device (high half) and SDL's ticks at the end of the latest
    // callback with data or seek (low half), together, so a reader never pairs one with the other's
    // older value.
    TickSource tickSource; // changed under SDL's audio lock, as the callback reads it
    std::atomic<uint64_t> clock;
    const uint8_t* fadeFrom = nullptr; // where the music would have gone on before the latest jump
    int fadeBytesLeft = 0;
    int loopStartByte = 0;             // looping while loopEndByte > loopStartByte
    int loopEndByte = 0;
    bool deviceOpen = false;
    std::vector<float> fftBass; // sampleCount / BLOCK_FRAMES entries
    std::vector<float> fftTreble;
    Waveform waveform;
};
