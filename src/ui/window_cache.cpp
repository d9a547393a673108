/*
 * Decides whether a window's picture from an earlier frame can stand for this frame's draw lists.
 * A caller takes the window's run from find, the picture's area from bounds, and asks unchanged,
 * which compares the run with the kept copy and replaces that copy when they differ. A false
 * answer thus already counts the new lists as drawn: a caller that then does not draw them has to
 * call forget, or the next equal frame answers true for a picture never made.
 */
#include "window_cache.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace {

// Sizes are compared first, so memcmp reads past neither buffer, and two empty buffers are equal
// without handing it a null pointer.
template <class T> bool sameBytes(const std::vector<T>& kept, const ImVector<T>& now) {
    // ImDrawVert and ImDrawIdx have no padding: their bytes are their values.
    return kept.size() == static_cast<size_t>(now.Size) &&
           (kept.empty() || std::memcmp(kept.data(), now.Data, kept.size() * sizeof(T)) == 0);
}

bool sameVec2(const ImVec2& a, const ImVec2& b) {
    return a.x == b.x && a.y == b.y;
}

bool sameVec4(const ImVec4& a, const ImVec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace

WindowCache::WindowCache(std::string windowName) : windowName(std::move(windowName)) {}

WindowCache::Run WindowCache::find(const ImDrawData& drawData) const {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGuiWindow* root = context != nullptr ? ImGui::FindWindowByName(windowName.c_str()) : nullptr;
    if (root == nullptr) {
        return Run{};
    }
    // A child window's root is the window it sits in; a popup or a tooltip is a root of its own and
    // stays out, drawn over the window in its place in the frame.
    std::unordered_set<const ImDrawList*> lists;
    // The window is its own RootWindow, so its own list is taken here too.
    for (ImGuiWindow* window : context->Windows) {
        if (window->RootWindow == root) {
            lists.insert(window->DrawList);
        }
    }
    // Lists A W W B, W being the window's, give [1, 3). For W B W, B clears inRun while the run is
    // already [0, 1), so the second W returns an empty run.
    Run run;
    bool inRun = false;
    for (int n = 0; n < drawData.CmdListsCount; ++n) {
        const ImDrawList* list = drawData.CmdLists[n];
        if (lists.count(list) == 0) {
            inRun = false;
            continue;
        }
        if (run.first != run.end && !inRun) {
            return Run{}; // another list between the window's: drawn in one piece, the order would change
        }
        if (run.first == run.end) {
            run.first = n;
        }
        run.end = n + 1;
        inRun = true;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                return Run{};
            }
        }
    }
    return run;
}

PixelRect WindowCache::bounds(const ImDrawData& drawData, Run run, int framebufferWidth,
                              int framebufferHeight) {
    // The limits start inside out, so a run without drawn elements comes out empty: at 800 x 600,
    // x is 800, maxX stays 0 and the width is clamped from -800 to 0.
    float minX = static_cast<float>(framebufferWidth), minY = static_cast<float>(framebufferHeight);
    float maxX = 0.0f, maxY = 0.0f;
    for (int n = run.first; n < run.end; ++n) {
        for (const ImDrawCmd& cmd : drawData.CmdLists[n]->CmdBuffer) {
            if (cmd.ElemCount == 0) {
                continue;
            }
            // Clip rectangles are in ImGui's points and may start at a DisplayPos other than zero;
            // subtracting it and scaling gives framebuffer pixels.
            minX = std::min(minX, (cmd.ClipRect.x - drawData.DisplayPos.x) * drawData.FramebufferScale.x);
            minY = std::min(minY, (cmd.ClipRect.y - drawData.DisplayPos.y) * drawData.FramebufferScale.y);
            maxX = std::max(maxX, (cmd.ClipRect.z - drawData.DisplayPos.x) * drawData.FramebufferScale.x);
            maxY = std::max(maxY, (cmd.ClipRect.w - drawData.DisplayPos.y) * drawData.FramebufferScale.y);
        }
    }
    PixelRect rect;
    // Edges round outwards so that no partly covered pixel is lost: at scale 1.5, a clip from 15
    // to 101 points is 22.5 to 151.5 pixels, giving x 22 and width 130.
    rect.x = std::max(0, static_cast<int>(std::floor(minX)));
    rect.y = std::max(0, static_cast<int>(std::floor(minY)));
    rect.width = std::max(0, std::min(framebufferWidth, static_cast<int>(std::ceil(maxX))) - rect.x);
    rect.height = std::max(0, std::min(framebufferHeight, static_cast<int>(std::ceil(maxY))) - rect.y);
    return rect;
}

bool WindowCache::unchanged(const ImDrawData& drawData, Run run) {
    const int count = run.end - run.first;
    bool same = valid && static_cast<int>(kept.size()) == count &&
                sameVec2(displayPos, drawData.DisplayPos) && sameVec2(displaySize, drawData.DisplaySize) &&
                sameVec2(scale, drawData.FramebufferScale);
    // The equal counts checked above keep kept[i] in range, and same ends both loops at the first
    // difference.
    for (int i = 0; same && i < count; ++i) {
        const ImDrawList& list = *drawData.CmdLists[run.first + i];
        const ListCopy& copy = kept[static_cast<size_t>(i)];
        same = copy.commands.size() == static_cast<size_t>(list.CmdBuffer.Size) &&
               sameBytes(copy.vertices, list.VtxBuffer) && sameBytes(copy.indices, list.IdxBuffer);
        for (int c = 0; same && c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            const Command& k = copy.commands[static_cast<size_t>(c)];
            // Textures compare by id alone; their pixels are not looked at.
            same = sameVec4(k.clipRect, cmd.ClipRect) && k.texture == cmd.GetTexID() &&
                   k.vtxOffset == cmd.VtxOffset && k.idxOffset == cmd.IdxOffset &&
                   k.elemCount == cmd.ElemCount;
        }
    }
    if (same) {
        return true;
    }
    displayPos = drawData.DisplayPos;
    displaySize = drawData.DisplaySize;
    scale = drawData.FramebufferScale;
    // One difference replaces the whole copy. The lists are copied, not pointed to, because ImGui
    // refills its buffers every frame.
    kept.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ImDrawList& list = *drawData.CmdLists[run.first + i];
        ListCopy& copy = kept[static_cast<size_t>(i)];
        copy.vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
        copy.indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
        copy.commands.clear();
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            copy.commands.push_back(
                Command{cmd.ClipRect, cmd.GetTexID(), cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount});
        }
    }
    valid = true;
    return false;
}

void WindowCache::forget() {
    // The copies stay allocated, for the next unchanged to overwrite.
    valid = false;
}
