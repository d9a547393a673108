// Test support for everything built on a Demo, against the real parts: a headless Window with a
// real GLES2 context, a real Ogg Vorbis file, SDL's silent "dummy" audio driver, track files in
// their binary format.
//  - testWindow(): the process's one headless Window, made on first use (SDL_AUDIODRIVER=dummy is
//    set first, so the player needs no sound card) and kept until the process ends.
//  - DemoFolder: a temporary data folder that is the working directory while the object lives. It
//    holds music.ogg (3 s, stereo, 44.1 kHz: a sine rising from 50 to 3000 Hz on the left
//    channel, noise on the right; made once per process with sox and oggenc, then copied), and takes
//    shader and track files. The previous working directory comes back, and the folder goes, with it.
//  - DemoTest: a GoogleTest fixture with a DemoFolder; write the files, then startDemo().
// Only one Demo may exist at a time in a process (it opens the audio device). Leaks reported from
// inside Mesa's software rasterizer are suppressed for sanitizer builds. Main thread only.
#pragma once

#include "demo.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One key of a track file; type 0 step, 1 linear, 2 smooth, 3 ramp (any byte may be written).
struct TrackKey {
    int row;
    float value;
    uint8_t type;
};

Window& testWindow();

// The bytes of a track file: key count, then row, value and type per key, little-endian.
std::string trackFileBytes(const std::vector<TrackKey>& keys);
// The file the demo's track device reads for a track name, e.g. "sync_sky-3Alcolor.r.track".
std::string trackFileName(const std::string& trackName);

class DemoFolder {
  public:
    DemoFolder();  // makes the folder, puts music.ogg in it and changes into it
    ~DemoFolder(); // changes back and removes the folder with everything in it
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    const std::string& path() const { return dir; }
    void writeFile(const std::string& name, const std::string& contents) const;
    void writeTrack(const std::string& trackName, const std::vector<TrackKey>& keys) const;
    // A track that holds value from row 0 on (one step key at row 0).
    void writeConstantTrack(const std::string& trackName, float value) const;

  private:
    std::string dir;
    std::string previous;
};

// A Demo in the current folder on testWindow(); music.ogg must be there.
std::unique_ptr<Demo> makeDemo();

class DemoTest : public ::testing::Test {
  protected:
    Demo& startDemo(); // builds the Demo once the folder holds what it should read

    DemoFolder folder;
    std::unique_ptr<Demo> demo; // destroyed before the folder, so before the directory changes back
};
