// The frame's composition: the current scene, chosen by the track "scene", rendered into an
// offscreen framebuffer, then drawn to the screen through the post effect "post.frag" with a fresh
// noise texture. Shared by the live demo and the capture tool, which differ only in their clocks.
// It does not swap buffers or read the clock: the caller updates the Demo first. Main thread only.
#pragma once

#include "drawable.h"
#include "gl_framebuffer.h"
#include "gl_texture.h"
#include "shader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Demo;
class Window;
struct sync_track;

// The scenes by the value of the track "scene": 0 the sky, 1 the tunnel. Filled by initScenes and
// emptied by ~Composition, while the GL context and the Demo still exist.
extern std::vector<std::unique_ptr<Drawable>> _scenes;

// One scene the composition can show: how it is made, and the data files it reads as it is made.
struct SceneKind {
    const char* name;
    std::unique_ptr<Drawable> (*make)(Demo& demo);
    std::vector<std::string> dataFiles;
};

// Every scene, in the order of the track "scene"'s values: the sky, then the tunnel.
const std::vector<SceneKind>& sceneKinds();

// Every data file the start-up reads: music.ogg, the post effect's post.frag, then the files of
// each scene of sceneKinds() in its order.
std::vector<std::string> startupDataFiles();

// Empties _scenes, then appends one scene of each of sceneKinds(), in order, built on demo.
void initScenes(Demo& demo);

// The index into a list of sceneCount scenes that a value of the scene track selects: truncated
// toward zero, so -0.5 selects 0 and 1.7 selects 1. -1 (no scene) for NaN, an infinity, or a value
// that truncates below 0 or to sceneCount or more.
int sceneIndex(float value, std::size_t sceneCount);

class Composition {
  public:
    // Scene framebuffer, post effect and its four tracks, noise texture filled once, the scene
    // track, the scene list and the fixed GL state, in that order. The music may already play.
    Composition(const Window& window, Demo& demo);
    // The scene list first, then the noise texture, the post effect and the scene framebuffer.
    ~Composition();
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    // One frame at the Demo's current time: the scene offscreen, then the post effect over the
    // screen (the window's framebuffer), with the scene on unit 0 and new noise on unit 4.
    void render();

    // Builds the post effect and every scene again from the shader files as they are now, and
    // puts them in place only when all of them built. Edit mode calls it under DieThrows, so that a
    // file that does not build throws a FatalError and the picture goes on as it was.
    void rebuild();

  private:
    const Window& window;
    Demo& demo;
    GlFramebuffer sceneFramebuffer;
    std::unique_ptr<Shader> post; // replaced whole by rebuild
    GlTexture noise;
    const sync_track* sceneTrack;
};

