#include "window.h"

#include "debug.h"
#include "display_host_scaler.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>

Window::Window(DisplayBackend backend, int windowWidth, int windowHeight)
    : width(DEFAULT_WIDTH), height(DEFAULT_HEIGHT), backend(backend), windowWidth(windowWidth),
      windowHeight(windowHeight) {
    open();
    makeTarget();
}

void Window::setPictureSize(int pictureWidth, int pictureHeight) {
    scaler.reset();
    width = pictureWidth;
    height = pictureHeight;
    makeTarget();
}

void Window::getPictureSizeLimit(int& maxWidth, int& maxHeight) const {
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const GLint side = std::min(texture, renderbuffer);
    maxWidth = std::min(side, viewport[0]);
    maxHeight = std::min(side, viewport[1]);
}

void Window::makeTarget() {
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    host->getSurfaceSize(surfaceWidth, surfaceHeight);
    if (needsScaler(surfaceWidth, surfaceHeight, displayWidth, displayHeight)) {
        scaler = std::make_unique<DisplayHostScaler>(width, height);
    }
    glViewport(0, 0, width, height);
    bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    CHK();
}

bool Window::needsScaler(int surfaceWidth, int surfaceHeight, int displayWidth, int displayHeight) const {
    // The surface may not have its full-screen size yet when a window manager resizes the window
    // after it opened, so the display's size counts too.
    const bool fits =
        surfaceWidth == width && surfaceHeight == height && displayWidth == width && displayHeight == height;
    // A window can be resized at any time, so it always goes through the scaler.
    return !fits || windowWidth > 0;
}

Window::~Window() {
    scaler.reset(); // its GL objects go while the context is still current
    close();
}

void Window::open() {
    host = DisplayHost::create(backend, windowWidth, windowHeight);
    // SDL2 queues an end-of-poll marker that makes a poll report no event although real ones wait
    // behind it; without it every swap takes exactly the next event.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // Every subsystem, each started on its own and its result not looked at: a display that did not
    // come up is caught by the host below, missing audio by the player. Started in one call, one
    // that fails (an audio driver that does not exist, no access to joysticks) would take down the
    // ones started before it, the display among them.
    for (Uint32 subsystem : {SDL_INIT_TIMER, SDL_INIT_EVENTS, SDL_INIT_VIDEO, SDL_INIT_AUDIO,
                             SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC, SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR}) {
        SDL_InitSubSystem(subsystem);
    }
    host->open();
    SDL_ShowCursor(windowWidth > 0 ? 1 : 0);
    if (!host->getDisplaySize(displayWidth, displayHeight)) {
        die("Failed to get display size.");
    }
}

void Window::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, scaler ? scaler->getFramebuffer() : 0);
}

bool Window::swapBuffers() const {
    CHK();
    // Asked every time: a window manager may still resize the window after it opened.
    int surfaceWidth = width;
    int surfaceHeight = height;
    if (scaler || overlay) {
        host->getSurfaceSize(surfaceWidth, surfaceHeight);
    }
    if (scaler) {
        scaler->present(surfaceWidth, surfaceHeight, pictureArea);
    }
    if (overlay) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        overlay(surfaceWidth, surfaceHeight);
    }
    host->swap();
    if (eventSink) {
        // Edit mode: the waiting events go to the sink until it asks for a frame first; the others
        // stay queued in order. A quit or Escape stays requested, so one taken while the loading bar
        // showed (whose swaps ignore the answer) still ends the loop.
        SDL_Event taken;
        while ((!mayTakeEvent || mayTakeEvent()) && SDL_PollEvent(&taken) == 1) {
            quitRequested = quitRequested || taken.type == SDL_QUIT ||
                            (taken.type == SDL_KEYDOWN && taken.key.keysym.sym == SDLK_ESCAPE);
            if (!eventSink(taken)) {
                break;
            }
        }
        return !quitRequested;
    }
    // An empty queue leaves the held event as it was, and it is judged again; a poll goes through
    // a scratch event so that only a real event replaces the held one.
    SDL_Event taken;
    if (SDL_PollEvent(&taken) == 1) {
        event = taken;
    }
    if (event.type == SDL_QUIT) {
        return false;
    }
    return !(event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

void Window::setEventSink(std::function<bool(const SDL_Event&)> sink, std::function<bool()> mayTake) {
    eventSink = std::move(sink);
    mayTakeEvent = std::move(mayTake);
}

void Window::setOverlay(std::function<void(int, int)> draw) { overlay = std::move(draw); }

SDL_Window* Window::getSdlWindow() const { return host ? host->getSdlWindow() : nullptr; }

void Window::restoreViewport() const {
    glViewport(0, 0, width, height);
}

void Window::close() {
    if (host) {
        host->close();
    }
    SDL_Quit();
}
