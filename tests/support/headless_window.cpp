// The headless window fixture: a new Window per test, the device announcements of SDL's start-up
// taken off the event queue before the test pushes its own.
#include "headless_window.h"

#include <SDL.h>

void HeadlessWindowTest::SetUp() {
    window = std::make_unique<Window>(DisplayBackend::Headless);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
