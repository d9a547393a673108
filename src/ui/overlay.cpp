#include "overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

namespace {
// SDL's buttons in ImGui's order: left, right, middle.
const Uint8 _BUTTONS[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};

bool isMouseEvent(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
           type == SDL_MOUSEWHEEL;
}

bool isKeyboardEvent(Uint32 type) {
    return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_TEXTEDITING;
}
} // namespace

Overlay::Overlay(SDL_Window* window) : window(window), context(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendRendererName = "velkra_gles2";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::StyleColorsDark();
    if (window != nullptr) {
        ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
        // A program that hid the pointer (full screen) keeps it hidden: the platform side would
        // otherwise show it again on every frame.
        if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) {
            io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        }
    } else {
        // The keys ImGui asks for by name, at SDL's scancodes, as the platform side maps them.
        const int keys[][2] = {
            {ImGuiKey_Tab, SDL_SCANCODE_TAB},
            {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
            {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
            {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
            {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
            {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
            {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
            {ImGuiKey_Home, SDL_SCANCODE_HOME},
            {ImGuiKey_End, SDL_SCANCODE_END},
            {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
            {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
            {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
            {ImGuiKey_Space, SDL_SCANCODE_SPACE},
            {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
            {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
            {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
            {ImGuiKey_A, SDL_SCANCODE_A},
            {ImGuiKey_C, SDL_SCANCODE_C},
            {ImGuiKey_V, SDL_SCANCODE_V},
            {ImGuiKey_X, SDL_SCANCODE_X},
            {ImGuiKey_Y, SDL_SCANCODE_Y},
            {ImGuiKey_Z, SDL_SCANCODE_Z},
        };
        for (const auto& key : keys) {
            io.KeyMap[key[0]] = key[1];
        }
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    renderer = std::make_unique<ImGuiRenderer>(*io.Fonts);
}

Overlay::~Overlay() {
    ImGui::SetCurrentContext(context);
    renderer.reset(); // the font texture goes while the GL context is still current
    if (window != nullptr) {
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context);
}

bool Overlay::processEvent(const SDL_Event& event) {
    ImGui::SetCurrentContext(context);
    if (window != nullptr) {
        ImGui_ImplSDL2_ProcessEvent(&event);
    } else {
        feedWithoutWindow(event);
    }
    // The platform side takes every input event; whether the interface wants it is ImGui's
    // judgement from the last frame.
    const ImGuiIO& io = ImGui::GetIO();
    if (isMouseEvent(event.type)) {
        return io.WantCaptureMouse;
    }
    if (isKeyboardEvent(event.type)) {
        return io.WantCaptureKeyboard || (event.type == SDL_TEXTINPUT && io.WantTextInput);
    }
    return false;
}

bool Overlay::claimsKeyboard() const {
    ImGui::SetCurrentContext(context);
    return ImGui::GetIO().WantCaptureKeyboard;
}

void Overlay::feedWithoutWindow(const SDL_Event& event) {
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        io.MousePos = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        io.MousePos = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        for (int i = 0; i < 3; ++i) {
            if (event.button.button == _BUTTONS[i]) {
                held[i] = event.type == SDL_MOUSEBUTTONDOWN;
                pressed[i] = pressed[i] || held[i];
            }
        }
        break;
    case SDL_MOUSEWHEEL:
        io.MouseWheelH += static_cast<float>(event.wheel.x > 0) - static_cast<float>(event.wheel.x < 0);
        io.MouseWheel += static_cast<float>(event.wheel.y > 0) - static_cast<float>(event.wheel.y < 0);
        break;
    case SDL_TEXTINPUT:
        io.AddInputCharactersUTF8(event.text.text);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int scancode = event.key.keysym.scancode;
        if (scancode >= 0 && scancode < IM_ARRAYSIZE(io.KeysDown)) {
            io.KeysDown[scancode] = event.type == SDL_KEYDOWN;
        }
        // The event's own modifiers: with no window, SDL's keyboard state knows nothing of them.
        const Uint16 mod = event.key.keysym.mod;
        io.KeyShift = (mod & KMOD_SHIFT) != 0;
        io.KeyCtrl = (mod & KMOD_CTRL) != 0;
        io.KeyAlt = (mod & KMOD_ALT) != 0;
        io.KeySuper = (mod & KMOD_GUI) != 0;
        break;
    }
    default:
        break;
    }
}

void Overlay::beginFrame(int surfaceWidth, int surfaceHeight, float dt) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    if (window != nullptr) {
        ImGui_ImplSDL2_NewFrame(); // the window's size in points, the mouse, the cursor
        // The platform side reads the pointer from SDL's global state, which SDL on X11 refreshes
        // only on a button event when no raw motion comes (Xvfb, a pointer moved by XTest): the
        // interface would see the pointer where it was last clicked, and hover (tooltips) would
        // stay there. SDL's state for the window follows every motion event.
        if (SDL_GetMouseFocus() == window) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
        }
    } else {
        io.DisplaySize = ImVec2(static_cast<float>(surfaceWidth), static_cast<float>(surfaceHeight));
        // A press and its release between two frames still make a click.
        for (int i = 0; i < 3; ++i) {
            io.MouseDown[i] = held[i] || pressed[i];
            pressed[i] = false;
        }
    }
    // The pixels are the surface's; the window's points may differ on a scaled display.
    if (io.DisplaySize.x > 0 && io.DisplaySize.y > 0) {
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(surfaceWidth) / io.DisplaySize.x,
                                            static_cast<float>(surfaceHeight) / io.DisplaySize.y);
    }
    // ImGui refuses a step that is not positive.
    io.DeltaTime = dt > 0.0f ? dt : 1.0f / 60.0f;
    ImGui::NewFrame();
}

void Overlay::endFrameAndDraw() {
    ImGui::SetCurrentContext(context);
    ImGui::Render();
    renderer->render(*ImGui::GetDrawData());
}

void Overlay::cacheWindow(const std::string& name) {
    renderer->cacheWindow(name);
}

ImGuiRenderer::CacheCounts Overlay::getCacheCounts() const {
    return renderer->getCacheCounts();
}
