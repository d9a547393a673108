// The context every effect and scene is built from: the music player, the shared default vertex
// shader and geometry, the sync-track device, the time and spectrum levels of the current frame,
// the rendering size and a fixed projection. It draws nothing and keeps no scene. Main thread
// only; the music's load runs on worker threads of its own (MusicLoad).
#pragma once

#include "musical_grid.h"
#include "music_load.h"
#include "player.h"
#include "shaders.h"
#include "verts.h"

#include <glm/mat4x4.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sync_device;
struct sync_track;
struct track_key;
class Window;

class Demo {
  public:
    static constexpr float BPM = static_cast<float>(MusicalGrid::BPM); // beats per minute of the music
    static constexpr int RPB = MusicalGrid::ROWS_PER_BEAT;             // sync-track rows per beat
    static constexpr double ROW_RATE = MusicalGrid::ROW_RATE;          // rows per second, BPM * RPB / 60

    // Makes the shaders, geometry and track device, but no player yet: load goes on on its worker
    // threads while the caller builds what else it needs (the composition), then startMusic takes
    // it. load must outlive startMusic.
    Demo(Window& window, MusicLoad& load);
    // Waits for the load, builds the player (a refused file ends the program through die) and
    // starts playback at start seconds. With Device::Closed no audio device is opened and nothing
    // plays: a renderer on its own clock (the capture) needs the music's length and levels only.
    void startMusic(float start = 0.0f, Player::Device device = Player::Device::Open);
    ~Demo(); // the track device, then the player, the geometry and the shaders
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    void update();              // time, bass and treble from the live player, once per frame
    void updateAt(float time);  // the same for a chosen time, for rendering away from the clock

    const Player& getPlayer() const { return *player; }
    Player& getPlayer() { return *player; }
    // Decodes and analyses the file again (edit mode): on success its music plays on from the same
    // time, in the same play or pause state; a file that does not decode ends in die, which edit
    // mode turns into a FatalError, and the old music plays on untouched.
    void reloadMusic(const std::string& fileName);
    const Shaders& getShaders() const { return shaders; }
    const Verts& getVerts() const { return verts; }
    float getTime() const { return time; }
    float getFftBass() const { return fftBass; }
    float getFftTreble() const { return fftTreble; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Picture pixels per pixel of the 960 x 540 picture the look is composed at (2 at 1920 x 1080):
    // what is drawn in pixels, such as line widths, is scaled by it.
    float getPixelScale() const;
    const glm::mat4& getProjectionMatrix() const { return projection; }

    // The track of that name, loaded from its file on the first request; later requests give the
    // same pointer, valid until the Demo goes, never null (no memory for a track ends the program).
    // The first request for a track without a file warns on standard error.
    const sync_track* getSyncTrack(const std::string& name) const;
    float getValue(const sync_track* track) const; // at row time * ROW_RATE, in double precision
    // Edit mode: replaces the keys of the track of that name in place, so every holder of its
    // pointer sees them at once. 1 when replaced, 0 when no one has asked for that track (nothing
    // to do), -1 when the keys are not in strictly increasing rows or memory runs out.
    int setTrackKeys(const std::string& name, const std::vector<track_key>& keys);
    // Every track asked for so far, in the order of the first requests (edit mode lists them).
    std::vector<const sync_track*> getRequestedTracks() const;

    // An authoring warning (one line, such as a track without a file) on standard error, or, while
    // a list is given to holdWarnings, appended to it. Start-up holds them while it builds the
    // shaders, so that a failing music file is told first; nullptr writes them again.
    void warn(const std::string& line) const;
    void holdWarnings(std::vector<std::string>* held) { heldWarnings = held; }

  private:
    Window& window;
    MusicLoad* load = nullptr; // until startMusic
    std::vector<std::string>* heldWarnings = nullptr;
    Shaders shaders;
    Verts verts;
    std::unique_ptr<Player> player; // replaced whole by reloadMusic
    sync_device* device;
    mutable std::set<std::string> askedTracks; // names already requested, so each warns at most once
    float time;
    float fftBass;
    float fftTreble;
    int width;
    int height;
    glm::mat4 projection;
};
