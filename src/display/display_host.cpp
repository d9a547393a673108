/*
 * Selects the headless or the SDL display from one DisplayBackend value: startDisplayPlatform
 * returns a text naming the platform, and create builds the matching host, which the caller then
 * owns. The headless branches return before any SDL call made here.
 */
#include "display_host.h"

#include "display_host_headless.h"
#include "display_host_sdl.h"

#include <SDL.h>

std::string startDisplayPlatform(DisplayBackend backend) {
    if (backend == DisplayBackend::Headless) {
        return "Linux (headless EGL)";
    }
    // The hints go before SDL_InitSubSystem, because SDL chooses its video driver there. If that
    // start fails, platformName gets a null driver and nothing is reported at this point.
    DisplayHostSdl::setHints();
    // The window's own start of the video subsystem later only counts it up once more.
    const char* driver =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? DisplayHostSdl::getShowingDriver() : nullptr;
    return std::string("Linux (") + DisplayHostSdl::platformName(driver) + ")";
}

std::unique_ptr<DisplayHost> DisplayHost::create(DisplayBackend backend, int windowWidth, int windowHeight) {
    if (backend == DisplayBackend::Headless) {
        return std::make_unique<DisplayHostHeadless>();
    }
    return std::make_unique<DisplayHostSdl>(windowWidth, windowHeight);
}
