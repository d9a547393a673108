// The context every effect and scene is built from: the music player, the shared default vertex
// shader and geometry, the sync-track device, the time and spectrum levels of the current frame,
// the rendering size and a fixed projection. It draws nothing and keeps no scene. Main thread only.
#pragma once

#include "musical_grid.h"
#include "player.h"
#include "shaders.h"
#include "verts.h"

#include <glm/mat4x4.hpp>
#include <set>
#include <string>

struct sync_device;
struct sync_track;
class Window;

class Demo {
  public:
    static constexpr float BPM = static_cast<float>(MusicalGrid::BPM); // beats per minute of the music
    static constexpr int RPB = MusicalGrid::ROWS_PER_BEAT;             // sync-track rows per beat
    static constexpr double ROW_RATE = MusicalGrid::ROW_RATE;          // rows per second, BPM * RPB / 60

    // Loads and analyses "music.ogg" behind the loading bar, then starts playback.
    explicit Demo(Window& window);
    ~Demo(); // the track device, then the player, the geometry and the shaders
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    void update();              // time, bass and treble from the live player, once per frame
    void updateAt(float time);  // the same for a chosen time, for rendering away from the clock

    const Player& getPlayer() const { return player; }
    const Shaders& getShaders() const { return shaders; }
    const Verts& getVerts() const { return verts; }
    float getTime() const { return time; }
    float getFftBass() const { return fftBass; }
    float getFftTreble() const { return fftTreble; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const glm::mat4& getProjectionMatrix() const { return projection; }

    // The track of that name, loaded from its file on the first request; later requests give the
    // same pointer, valid until the Demo goes. The first request for a track without a file warns
    // on standard error.
    const sync_track* getSyncTrack(const std::string& name) const;
    float getValue(const sync_track* track) const; // at row time * ROW_RATE, in double precision

  private:
    Window& window;
    Shaders shaders;
    Verts verts;
    Player player;
    sync_device* device;
    mutable std::set<std::string> askedTracks; // names already requested, so each warns at most once
    float time;
    float fftBass;
    float fftTreble;
    int width;
    int height;
    glm::mat4 projection;
};
