// Draws Dear ImGui's draw lists with OpenGL ES 2.0 into whatever framebuffer is bound, and owns the
// font atlas texture. Builds no user interface and knows no window or input; the atlas belongs to
// the caller's ImGui context. Main thread only, with the GL context current.
#pragma once

#include "gl_buffer.h"
#include "gl_program.h"
#include "gl_texture.h"

#include <GLES2/gl2.h>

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
    void render(const ImDrawData& drawData);

  private:
    void setUpState(const ImDrawData& drawData, int framebufferWidth, int framebufferHeight);
    // One draw list: its vertices and indices streamed, then each command drawn in its clip rectangle.
    void drawList(const ImDrawList& list, const ImDrawData& drawData, int framebufferWidth,
                  int framebufferHeight);

    GlProgram program;
    GlTexture fontTexture;
    GlBuffer vertices; // streamed anew for every draw list
    GlBuffer indices;  // 16-bit, GL_ELEMENT_ARRAY_BUFFER
    GLint projectionLocation;
    GLint textureLocation;
    GLint positionAttrib;
    GLint uvAttrib;
    GLint colourAttrib;
};
