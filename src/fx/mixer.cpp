/*
 * Forwards to the first drawable's draw and ignores the other arguments.
 */
#include "mixer.h"

void Mixer::draw(const Drawable& first, const Drawable&, float) const { first.draw(); }
