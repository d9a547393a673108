// The one way the programs start the demo. The music's load starts first, on worker threads of its
// own; meanwhile this thread opens the display, shows the loading bar and builds the Demo and the
// frame composition; then it waits for the load, redrawing the bar with the decode's progress, and
// starts the music; last it writes the warnings about the script's track files. Failures come in the
// order display, music, shaders: a shader that does not build is held, and so is every warning the
// build gives, until the music is in; then the warnings are written and the held failure ends the
// program through die. Main thread only.
#pragma once

#include "display_host.h"
#include "player.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Composition;
class Demo;
class MusicLoad;
class Window;

struct StartupSettings {
    DisplayBackend backend = DisplayBackend::OnScreen;
    int windowWidth = 0; // a window of that size; 0 x 0 is full screen
    int windowHeight = 0;
    float start = 0.0f; // seconds into the music where playback starts
    Player::Device device = Player::Device::Open;
    // Each one optional, called at its moment on this thread:
    std::function<void()> beforeDisplay;           // the load runs, no display yet (the banner's platform)
    std::function<void(Window&)> windowOpened;     // before anything takes its size from the window
    std::function<void(const Player&)> musicReady; // the music is in, a held shader failure not yet told
};

class Startup {
  public:
    explicit Startup(const StartupSettings& settings);        // opens a window of its own
    Startup(Window& window, const StartupSettings& settings); // on a window already open
    // The composition first (it empties the scene list), then the Demo, then an own window.
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    Window& getWindow() const { return *window; }
    Demo& getDemo() const { return *demo; }
    Composition& getComposition() const { return *composition; }

  private:
    void start(const StartupSettings& settings);

    std::unique_ptr<MusicLoad> load; // until the music is in
    std::unique_ptr<Window> ownWindow;
    Window* window = nullptr;
    std::unique_ptr<Demo> demo;
    std::unique_ptr<Composition> composition;
};
