// A mixer of two drawables that draws the first one only, whatever the mix. Nothing in the demo
// makes one: it is kept as the place where a cross-fade between two scenes would go, with the
// signature such a fade needs. GL thread only.
#pragma once

#include "drawable.h"

class Mixer {
  public:
    void draw(const Drawable& first, const Drawable& second, float mix) const; // draws first only
};
