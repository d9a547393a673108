// Draws Dear ImGui's draw lists with OpenGL ES 2.0 into whatever framebuffer is bound, and owns the
// font atlas texture. Builds no user interface and takes no input; the atlas belongs to the caller's
// ImGui context. One window named by the caller may be kept as a picture: its lists are drawn into a
// texture only when they differ from the last frame's, and the texture is drawn in their place.
// Main thread only, with the GL context current.
#pragma once

#include "gl_buffer.h"
#include "gl_framebuffer.h"
#include "gl_program.h"
#include "gl_texture.h"
#include "window_cache.h"

#include <GLES2/gl2.h>

#include <memory>
#include <string>

struct ImDrawData;
struct ImDrawList;
struct ImFontAtlas;

class ImGuiRenderer {
  public:
    // Uploads the atlas (RGBA) and records the texture's name as the atlas's texture id.
    explicit ImGuiRenderer(ImFontAtlas& fonts);
    ImGuiRenderer(const ImGuiRenderer&) = delete;
    ImGuiRenderer& operator=(const ImGuiRenderer&) = delete;

    // Draws over the bound framebuffer, DisplaySize times FramebufferScale pixels from its lower
    // left corner. Afterwards nothing is bound to either buffer target; blend, scissor, depth test
    // and face culling are off; the viewport, blend function and equation, active texture unit and
    // the enabled state of the attribute arrays it used are as they were.
    // The cached window's lists, found in the current ImGui context, count as one picture.
    void render(const ImDrawData& drawData);

    // The window (as named to ImGui::Begin, "###id" for any title) whose lists, with its child
    // windows', are kept as a picture from now on; an empty name: every list drawn as it comes.
    // The window's background should be opaque: its picture holds colour premultiplied by
    // coverage, so a translucent one composes alike only to within a step of rounding.
    void cacheWindow(const std::string& name);
    struct CacheCounts {
        long drawn = 0;  // frames whose cached window was drawn into its texture
        long reused = 0; // frames that drew the texture as it was
    };
    CacheCounts getCacheCounts() const;

  private:
    // Where lists are drawn: the bound framebuffer whole, or the cache's texture holding one
    // rectangle of it.
    struct Target {
        PixelRect area; // of the frame, in framebuffer pixels from the top left
        ImVec2 topLeft; // the same area in ImGui's points
        ImVec2 size;
    };
    void setUpState(const Target& target);
    // One draw list: its vertices and indices streamed, then each command drawn in its clip rectangle.
    void drawList(const ImDrawList& list, const ImDrawData& drawData, const Target& target);
    // The cached window's run of lists: into its texture when they changed, then the texture drawn.
    void drawCached(const ImDrawData& drawData, WindowCache::Run run, const Target& screen);
    void pointAttributes(size_t firstVertexByte); // the attribute pointers at a vertex of the buffer

    GlProgram program;
    GlTexture fontTexture;
    GlBuffer vertices; // streamed anew for every draw list
    GlBuffer indices;  // 16-bit, GL_ELEMENT_ARRAY_BUFFER
    GLint projectionLocation;
    GLint textureLocation;
    GLint positionAttrib;
    GLint uvAttrib;
    GLint colourAttrib;
    std::unique_ptr<WindowCache> cache;         // null: no window is cached
    std::unique_ptr<GlFramebuffer> cacheTarget; // the cached window's picture, its area's size
    CacheCounts cacheCounts;
};
