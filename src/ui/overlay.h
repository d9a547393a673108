// The user interface layer: a Dear ImGui context with its SDL2 platform side and a GLES2 renderer,
// drawn over whatever framebuffer is bound. It decides nothing about what is shown (callers build
// their windows between beginFrame and endFrameAndDraw) and writes no settings or log file. Without
// an SDL window the caller feeds every event and the size itself. Main thread only, GL current.
#pragma once

#include "imgui_renderer.h"

#include <SDL_events.h>

#include <memory>
#include <string>

struct ImGuiContext;

class Overlay {
  public:
    // window: the SDL window whose mouse and keyboard it follows; null for none (headless), where
    // processEvent is the only input and the mouse is where its last motion event put it. A pointer
    // hidden when the overlay is made stays hidden; a shown one takes the interface's shapes.
    explicit Overlay(SDL_Window* window);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Hands the event to the interface; true when the interface claims it (the keyboard while a
    // text field has focus, the mouse over one of its windows), so the program should ignore it.
    bool processEvent(const SDL_Event& event);
    bool claimsKeyboard() const; // as processEvent would judge a key now (a text field has focus)
    // Starts a frame for a surface of that many pixels; dt is the time since the last frame in
    // seconds. The ImGui context is current from here on.
    void beginFrame(int surfaceWidth, int surfaceHeight, float dt);
    void endFrameAndDraw(); // ends the frame and draws it over the bound framebuffer
    // The window whose drawing is kept as a picture between frames while it stays the same (see
    // ImGuiRenderer::cacheWindow); an empty name: none.
    void cacheWindow(const std::string& name);
    ImGuiRenderer::CacheCounts getCacheCounts() const;

  private:
    void feedWithoutWindow(const SDL_Event& event);

    SDL_Window* window;
    ImGuiContext* context;
    std::unique_ptr<ImGuiRenderer> renderer;
    bool held[3] = {};    // headless: the buttons down now (left, right, middle)
    bool pressed[3] = {}; // headless: pressed since the last frame, so a short click counts
};
