// Anything that draws: the loading bar, effect shaders, pipelines and scenes. The scene list
// destroys scenes through this interface. GL thread only.
#pragma once

class Drawable {
  public:
    virtual ~Drawable() = default;
    virtual void draw() const {}
};
