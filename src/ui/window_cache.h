// What the interface renderer keeps of one ImGui window between frames: which of a frame's draw
// lists are the window's (its own and its child windows'), a copy of them as last drawn, and the
// area of the target they cover. It makes no GL call: the renderer owns the texture the lists were
// drawn into. Main thread only, with the window's ImGui context current.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

// A rectangle of the target in framebuffer pixels, rows counted from the top.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class WindowCache {
  public:
    explicit WindowCache(std::string windowName); // as given to ImGui::Begin ("###id" finds any title)

    // The run of drawData's lists that are the window's, as [first, end); first == end when the
    // window is not drawn this frame, when its lists are not one run in the frame's order, or when
    // one of them holds a callback, which may draw differently however alike the lists are.
    struct Run {
        int first = 0;
        int end = 0;
    };
    Run find(const ImDrawData& drawData) const;
    // The smallest whole-pixel rectangle of the target that the run's clip rectangles reach.
    static PixelRect bounds(const ImDrawData& drawData, Run run, int framebufferWidth, int framebufferHeight);
    // True when the run draws exactly what was kept last time (vertices, indices, commands with
    // their clip rectangles and textures, the display and its scale); otherwise keeps this one and
    // returns false.
    bool unchanged(const ImDrawData& drawData, Run run);
    void forget(); // the next run compares unequal (its texture is gone)

  private:
    struct Command {
        ImVec4 clipRect;
        ImTextureID texture;
        unsigned int vtxOffset;
        unsigned int idxOffset;
        unsigned int elemCount;
    };
    struct ListCopy {
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        std::vector<Command> commands;
    };

    std::string windowName;
    ImVec2 displayPos, displaySize, scale;
    std::vector<ListCopy> kept;
    bool valid = false;
};
