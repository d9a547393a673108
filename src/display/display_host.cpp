#include "display_host.h"

#include "display_host_headless.h"
#include "display_host_sdl.h"

const char* displayBackendName(DisplayBackend backend) {
    return backend == DisplayBackend::Headless ? "Linux (headless EGL)" : "Linux (SDL2, EGL)";
}

std::unique_ptr<DisplayHost> DisplayHost::create(DisplayBackend backend, int windowWidth, int windowHeight) {
    if (backend == DisplayBackend::Headless) {
        return std::make_unique<DisplayHostHeadless>();
    }
    return std::make_unique<DisplayHostSdl>(windowWidth, windowHeight);
}
