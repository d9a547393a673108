// Anything that draws: the loading bar, effect shaders, pipelines and scenes. The scene list
// destroys scenes through this interface. GL thread only.
#pragma once

class Drawable {
  public:
    virtual ~Drawable() = default;
    // Starts CPU work the next draw needs, so that it runs while the caller does other work first;
    // draw works without it too.
    virtual void prepare() const {}
    virtual void draw() const {}
};
