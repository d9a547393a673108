/*
 * Draws ImGui's draw data with GLES2 and can keep one named window as a picture in a texture.
 * render saves GL state, sets up its own for the screen, draws the lists in order and puts the
 * saved state back. Where the window cache finds a run of lists, drawCached takes their place: it
 * redraws the picture only when the lists or its size changed, then lays it over the frame as one
 * quad. A Target tells setUpState and drawList which pixels and which ImGui points are drawn to.
 * Both paths share one vertex and one index buffer, refilled for each list or quad.
 */
#include "imgui_renderer.h"

#include "debug.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace {
// The constructor looks these uniforms and attributes up by name, so a rename must be made in both
// places. Positions arrive in ImGui's points; the projection alone turns them into clip space.
const char* const _VERTEX_SOURCE = R"(#version 100
uniform mat4 u_projection;
attribute vec2 a_position;
attribute vec2 a_uv;
attribute vec4 a_colour;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
    v_uv = a_uv;
    v_colour = a_colour;
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

const char* const _FRAGMENT_SOURCE = R"(#version 100
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
    gl_FragColor = v_colour * texture2D(u_texture, v_uv);
}
)";

// ImGui's draw lists index with 16 bits unless its configuration says otherwise; GLES2 without
// extensions draws no other kind, so a different build of the library would not draw here.
static_assert(sizeof(ImDrawIdx) == 2, "GLES2 draws 16-bit indices");

// What the renderer changes and puts back: the viewport, the blend function and equation, the
// active unit and the enabled state of its attribute arrays.
struct SavedState {
    GLint viewport[4];
    GLint activeUnit;
    GLint blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha;
    GLint blendEquationRgb, blendEquationAlpha;
    GLint attribEnabled[3];
};

SavedState saveState(const GLuint (&attribs)[3]) {
    SavedState saved{};
    glGetIntegerv(GL_VIEWPORT, saved.viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.activeUnit);
    glGetIntegerv(GL_BLEND_SRC_RGB, &saved.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &saved.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &saved.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &saved.blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &saved.blendEquationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &saved.blendEquationAlpha);
    for (int i = 0; i < 3; ++i) {
        // Read before render switches the arrays on, so a 0 here marks one to switch off again.
        glGetVertexAttribiv(attribs[i], GL_VERTEX_ATTRIB_ARRAY_ENABLED, &saved.attribEnabled[i]);
    }
    return saved;
}

// What was saved put back; blend and scissor off, as every drawer expects to find them.
void restoreState(const SavedState& saved, const GLuint (&attribs)[3]) {
    for (int i = 0; i < 3; ++i) {
        if (saved.attribEnabled[i] == 0) {
            glDisableVertexAttribArray(attribs[i]);
        }
    }
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBlendEquationSeparate(static_cast<GLenum>(saved.blendEquationRgb),
                            static_cast<GLenum>(saved.blendEquationAlpha));
    glBlendFuncSeparate(static_cast<GLenum>(saved.blendSrcRgb), static_cast<GLenum>(saved.blendDstRgb),
                        static_cast<GLenum>(saved.blendSrcAlpha), static_cast<GLenum>(saved.blendDstAlpha));
    glActiveTexture(static_cast<GLenum>(saved.activeUnit));
    glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

GlProgram buildProgram() {
    GlShader vs(GL_VERTEX_SHADER, _VERTEX_SOURCE);
    GlShader fs(GL_FRAGMENT_SHADER, _FRAGMENT_SOURCE);
    return GlProgram(vs, fs);
}

GlTexture uploadFonts(ImFontAtlas& fonts) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    fonts.GetTexDataAsRGBA32(&pixels, &width, &height);
    GlTexture texture(GL_TEXTURE_2D);
    // The atlas is not a power of two wide and high in general: no mipmaps, clamped.
    texture.setTexParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texture.setTexParameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture.setTexParameter(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    texture.setTexParameter(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // RGBA rows are whole words
    texture.setTexImage2D(0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // ImGui hands this number back with the commands that use the font, and drawList binds it as a
    // GL texture name, so the texture must live as long as draw data refers to it.
    fonts.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.getId())));
    CHK();
    return texture;
}
} // namespace

// Needs a current GL context, since the program, texture and buffers are made here. Members are
// initialised in the order the class declares them, so program must be declared ahead of the
// locations read from it.
ImGuiRenderer::ImGuiRenderer(ImFontAtlas& fonts)
    : program(buildProgram()), fontTexture(uploadFonts(fonts)), vertices(GL_ARRAY_BUFFER),
      indices(GL_ELEMENT_ARRAY_BUFFER), projectionLocation(program.getUniformLocation("u_projection")),
      textureLocation(program.getUniformLocation("u_texture")),
      positionAttrib(program.getAttribLocation("a_position")), uvAttrib(program.getAttribLocation("a_uv")),
      colourAttrib(program.getAttribLocation("a_colour")) {
    // The attribute locations are cast to GLuint later, where -1 would become a huge index.
    // textureLocation may be -1, since GL ignores a uniform set at that location.
    if (positionAttrib < 0 || uvAttrib < 0 || colourAttrib < 0 || projectionLocation < 0) {
        die("Failed to link the interface's shader program.");
    }
}

// Sets what the draws depend on for one target, and runs again when the target changes or a
// command asks for a reset. The attribute arrays are not part of it: render switches them on.
void ImGuiRenderer::setUpState(const Target& target) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour blends by its alpha; the target's alpha gathers coverage, so a translucent window over
    // an opaque picture leaves it opaque. Into a cleared texture the same function leaves colour
    // premultiplied by that coverage, which is what the cached picture needs.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, target.area.width, target.area.height);

    // Orthographic: the target's top left in points to the clip space's top left, y downwards.
    const float left = target.topLeft.x;
    const float right = target.topLeft.x + target.size.x;
    const float top = target.topLeft.y;
    const float bottom = target.topLeft.y + target.size.y;
    // For points 0 to 800 across, sx is 0.0025 and tx is -1, so 0 lands on -1 and 800 on 1. For 0
    // to 600 down, sy is -1/300 and ty is 1, so 0 lands on 1 and 600 on -1.
    const float sx = 2.0f / (right - left);
    const float sy = 2.0f / (top - bottom);
    const float tx = (right + left) / (left - right);
    const float ty = (top + bottom) / (bottom - top);
    // Column by column, as GL reads it, so the translation stands in the last line here.
    const float projection[16] = {
        sx, 0,  0,  0, //
        0,  sy, 0,  0, //
        0,  0,  -1, 0, //
        tx, ty, 0,  1, //
    };
    program.use();
    glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
    glUniform1i(textureLocation, 0);
    GlTexture::useUnit(0);
    CHK();
}

// An empty name switches the caching off. The old picture is dropped with the old name, and
// drawCached makes a new target when it next needs one.
void ImGuiRenderer::cacheWindow(const std::string& name) {
    cache = name.empty() ? nullptr : std::make_unique<WindowCache>(name);
    cacheTarget.reset();
}

ImGuiRenderer::CacheCounts ImGuiRenderer::getCacheCounts() const {
    return cacheCounts;
}

void ImGuiRenderer::render(const ImDrawData& drawData) {
    const int framebufferWidth = static_cast<int>(drawData.DisplaySize.x * drawData.FramebufferScale.x);
    const int framebufferHeight = static_cast<int>(drawData.DisplaySize.y * drawData.FramebufferScale.y);
    if (framebufferWidth <= 0 || framebufferHeight <= 0 || drawData.CmdListsCount == 0) {
        return; // a minimised window, or nothing to draw
    }
    const GLuint attribs[3] = {static_cast<GLuint>(positionAttrib), static_cast<GLuint>(uvAttrib),
                               static_cast<GLuint>(colourAttrib)};
    const SavedState saved = saveState(attribs);
    const Target screen{PixelRect{0, 0, framebufferWidth, framebufferHeight}, drawData.DisplayPos,
                        drawData.DisplaySize};
    setUpState(screen);
    for (GLuint attrib : attribs) {
        glEnableVertexAttribArray(attrib);
    }
    // A half-open range of list indices, looked up anew each frame; first equal to end means no
    // list is cached.
    const WindowCache::Run run = cache ? cache->find(drawData) : WindowCache::Run{};
    for (int n = 0; n < drawData.CmdListsCount; ++n) {
        // The picture goes in where the run's first list stood, which keeps the drawing order. For
        // a run from 2 to 5, n is set to 4 and the loop goes on with 5.
        if (n == run.first && run.first != run.end) {
            drawCached(drawData, run, screen);
            n = run.end - 1;
        } else {
            drawList(*drawData.CmdLists[n], drawData, screen);
        }
    }
    // Between draws no buffer stays bound.
    vertices.unbind();
    indices.unbind();
    restoreState(saved, attribs);
    CHK();
}

void ImGuiRenderer::drawCached(const ImDrawData& drawData, WindowCache::Run run, const Target& screen) {
    const PixelRect area = WindowCache::bounds(drawData, run, screen.area.width, screen.area.height);
    if (area.width <= 0 || area.height <= 0) {
        return; // every command clipped away
    }
    const ImVec2 scale = drawData.FramebufferScale;
    // The same area in points: at scale 2 with the display at 0, pixels 100 to 400 become points
    // 50 to 200, so the picture gets one texel for each screen pixel.
    const Target picture{
        area,
        ImVec2(drawData.DisplayPos.x + static_cast<float>(area.x) / scale.x,
               drawData.DisplayPos.y + static_cast<float>(area.y) / scale.y),
        ImVec2(static_cast<float>(area.width) / scale.x, static_cast<float>(area.height) / scale.y)};
    if (!cacheTarget || cacheTarget->getTexture().getWidth() != area.width ||
        cacheTarget->getTexture().getHeight() != area.height) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        cacheTarget.reset();
        cacheTarget = std::make_unique<GlFramebuffer>(area.width, area.height); // left bound
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        // The new texture holds no picture yet; if the cache still remembered the last one,
        // unchanged lists would lead to drawing an empty quad.
        cache->forget();
    }
    if (cache->unchanged(drawData, run)) {
        ++cacheCounts.reused;
    } else {
        ++cacheCounts.drawn;
        cacheTarget->storeCurrent();
        cacheTarget->bind();
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        // glClear obeys the scissor, which could leave parts of the old picture standing. The
        // clear is to full transparency, so that the frame shows through where the window draws
        // nothing; the clear colour found before goes back right after.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        setUpState(picture);
        for (int n = run.first; n < run.end; ++n) {
            drawList(*drawData.CmdLists[n], drawData, picture);
        }
        cacheTarget->unbind();
        // The quad below is placed in the screen's points, and the lists after the run need the
        // screen's state too.
        setUpState(screen);
        CHK();
    }
    // The picture over the frame, texel for pixel: its colour is premultiplied already.
    const float left = picture.topLeft.x, top = picture.topLeft.y;
    const float right = left + picture.size.x, bottom = top + picture.size.y;
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    // Texture rows count from the bottom, so the top edge takes v = 1. White leaves the texels as
    // they are in the fragment shader's product.
    const ImDrawVert quad[4] = {{ImVec2(left, top), ImVec2(0.0f, 1.0f), white},
                                {ImVec2(right, top), ImVec2(1.0f, 1.0f), white},
                                {ImVec2(right, bottom), ImVec2(1.0f, 0.0f), white},
                                {ImVec2(left, bottom), ImVec2(0.0f, 0.0f), white}};
    const ImDrawIdx corners[6] = {0, 1, 2, 0, 2, 3};
    vertices.setData(sizeof quad, quad, GL_STREAM_DRAW);
    indices.setData(sizeof corners, corners, GL_STREAM_DRAW);
    // With GL_SRC_ALPHA the coverage would count twice: a full red at alpha 0.5 is stored as 0.5
    // and would be added as 0.25.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glScissor(area.x, screen.area.height - area.y - area.height, area.width, area.height);
    cacheTarget->getTexture().bind();
    pointAttributes(0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    // drawList does not set the blend function itself, so the lists after the run rely on this.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    CHK();
}

// Works on the vertex buffer bound at the time, so it must follow vertices.setData; with a buffer
// bound, GL reads the pointer arguments as byte offsets into it.
void ImGuiRenderer::pointAttributes(size_t firstVertexByte) {
    glVertexAttribPointer(static_cast<GLuint>(positionAttrib), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(firstVertexByte + offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(static_cast<GLuint>(uvAttrib), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(firstVertexByte + offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(static_cast<GLuint>(colourAttrib), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(firstVertexByte + offsetof(ImDrawVert, col)));
}

void ImGuiRenderer::drawList(const ImDrawList& list, const ImDrawData& drawData, const Target& target) {
    vertices.setData(static_cast<GLsizeiptr>(list.VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list.VtxBuffer.Data, GL_STREAM_DRAW);
    indices.setData(static_cast<GLsizeiptr>(list.IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                    list.IdxBuffer.Data, GL_STREAM_DRAW);
    const ImVec2 clipOffset = drawData.DisplayPos;
    const ImVec2 clipScale = drawData.FramebufferScale;
    // 0 for the screen. For a cached picture starting at pixel 80, a clip from 100 to 300 becomes
    // 20 to 220.
    const float originX = static_cast<float>(target.area.x);
    const float originY = static_cast<float>(target.area.y);
    const int height = target.area.height;
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list.CmdBuffer[c];
        if (cmd.UserCallback != nullptr) {
            // The reset request is a marker value, never a function to call.
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                setUpState(target);
            } else {
                cmd.UserCallback(&list, &cmd);
            }
            continue;
        }
        // The clip rectangle in the target's pixels, ImGui's y downwards turned into GL's upwards.
        const float minX = (cmd.ClipRect.x - clipOffset.x) * clipScale.x - originX;
        const float minY = (cmd.ClipRect.y - clipOffset.y) * clipScale.y - originY;
        const float maxX = (cmd.ClipRect.z - clipOffset.x) * clipScale.x - originX;
        const float maxY = (cmd.ClipRect.w - clipOffset.y) * clipScale.y - originY;
        // glScissor refuses a negative width or height, and an empty rectangle would show nothing.
        if (maxX <= minX || maxY <= minY) {
            continue;
        }
        // With a height of 600, a clip from 50 to 150 below the top starts at 600 - 150 = 450
        // above the bottom and is 100 high.
        glScissor(static_cast<GLint>(minX), static_cast<GLint>(static_cast<float>(height) - maxY),
                  static_cast<GLsizei>(maxX - minX), static_cast<GLsizei>(maxY - minY));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
        // GLES2 has no base vertex: the command's first vertex moves the attribute pointers.
        pointAttributes(static_cast<size_t>(cmd.VtxOffset) * sizeof(ImDrawVert));
        // IdxOffset counts indices, so it is multiplied by their 2 bytes: 300 gives byte 600. The
        // indices count from the command's first vertex, which lets a list hold more vertices than
        // the 65536 that 16 bits can reach.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
        CHK();
    }
}
