// A mixer of two drawables that, for now, draws only the first one; no part of the demo uses it.
// GL thread only.
#pragma once

#include "drawable.h"

class Mixer {
  public:
    void draw(const Drawable& first, const Drawable& second, float mix) const; // draws first only
};
