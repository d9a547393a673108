/*
 * Creates an offscreen colour, depth and stencil target with a small shader program, and copies
 * the colour texture to framebuffer 0 as one textured quad. The constructor makes all GL objects
 * once; present() then runs per swap in a fixed order: save the caller's GL state, place the
 * picture, draw, restore. Vertex attribute slot 0 is shared with the rest of the program, so its
 * whole setup is saved as well. Everything here, the destructor included, needs the context
 * current.
 */
#include "display_host_scaler.h"

#include "debug.h"
#include "gl_framebuffer.h"

#include <string>

namespace {

// Maps clip-space corners to texture coordinates: -1 gives -1 * 0.5 + 0.5 = 0 and 1 gives 1. No
// flip is needed, as both the target and the surface count rows from the bottom.
const char* const _vs = "#version 100\n"
                        "attribute vec2 a_corner;\n"
                        "varying vec2 v_uv;\n"
                        "void main() {\n"
                        "  v_uv = a_corner * 0.5 + 0.5;\n"
                        "  gl_Position = vec4(a_corner, 0.0, 1.0);\n"
                        "}\n";

// The picture's own alpha is dropped, so whatever rendering left in that channel cannot reach the
// surface.
const char* const _fs = "#version 100\n"
                        "precision mediump float;\n"
                        "uniform sampler2D u_picture;\n"
                        "varying vec2 v_uv;\n"
                        "void main() {\n"
                        "  gl_FragColor = vec4(texture2D(u_picture, v_uv).rgb, 1.0);\n"
                        "}\n";

// Order matters: bottom left, bottom right, top left, top right, so the strip's two triangles
// cover the whole viewport.
const GLfloat _corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f}; // one triangle strip

// Fixed before linking, so that save() and restore() can address the slot without asking the
// program.
const GLuint CORNER_ATTRIB = 0;

// Returns a shader the caller must delete; a compile failure ends in die, so no status comes back.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        die("Failed to build the display scaling pass.");
    }
    return shader;
}

// Matches whole names in the space-separated list: the added spaces keep GL_OES_depth_texture from
// matching inside GL_OES_depth_texture_cube_map, and let the first and last entries match too.
bool hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (all == nullptr) {
        return false;
    }
    std::string padded = std::string(" ") + all + " ";
    return padded.find(std::string(" ") + name + " ") != std::string::npos;
}

// Everything present() changes, as it was before.
struct SavedState {
    GLint framebuffer, program, texture, activeUnit, arrayBuffer;
    GLint viewport[4];
    GLfloat clearColor[4];
    GLboolean blend, depthTest, cullFace, scissorTest, stencilTest;
    GLint attribEnabled, attribSize, attribType, attribNormalized, attribStride, attribBuffer;
    void* attribPointer;
};

// Must run before present() changes anything, since it reads the live state.
SavedState save() {
    SavedState s{};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
    // This reads the binding of the active unit only, which is enough because present() never
    // switches units.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.attribEnabled);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.attribSize);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.attribType);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.attribNormalized);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.attribStride);
    glGetVertexAttribiv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.attribBuffer);
    // An offset when attribBuffer is not 0, a client address otherwise; restore() hands it back
    // unchanged either way.
    glGetVertexAttribPointerv(CORNER_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_POINTER, &s.attribPointer);
    return s;
}

void setCapability(GLenum capability, GLboolean enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void restore(const SavedState& s) {
    // The attribute's pointer belongs to the buffer that was bound when it was set.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.attribBuffer));
    glVertexAttribPointer(CORNER_ATTRIB, s.attribSize, static_cast<GLenum>(s.attribType),
                          static_cast<GLboolean>(s.attribNormalized), s.attribStride, s.attribPointer);
    // present() leaves the array enabled, so only a slot that was disabled needs a call.
    if (!s.attribEnabled) {
        glDisableVertexAttribArray(CORNER_ATTRIB);
    }
    // Comes after the attribute is set: the slot keeps its own buffer, and the caller's general
    // binding may be a different one.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    glUseProgram(static_cast<GLuint>(s.program));
    setCapability(GL_BLEND, s.blend);
    setCapability(GL_DEPTH_TEST, s.depthTest);
    setCapability(GL_CULL_FACE, s.cullFace);
    setCapability(GL_SCISSOR_TEST, s.scissorTest);
    setCapability(GL_STENCIL_TEST, s.stencilTest);
    glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s.framebuffer));
}

} // namespace

DisplayHostScaler::DisplayHostScaler(int width, int height) : width(width), height(height) {
    GLint savedTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Allocates storage only; the contents are undefined until Window::makeTarget clears them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // A picture that is not a power of two in size samples only without mipmaps and with clamping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));

    // The target must offer what the display surface offers: depth and stencil beside colour.
    bool packed = hasExtension("GL_OES_packed_depth_stencil");
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(
        GL_RENDERBUFFER, packed ? 0x88F0 /* GL_DEPTH24_STENCIL8_OES */ : GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    if (packed) {
        // The packed format holds both depth and stencil, so the same renderbuffer is attached a
        // second time.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    }
    checkFramebufferComplete();

    GLuint vs = compile(GL_VERTEX_SHADER, _vs);
    GLuint fs = compile(GL_FRAGMENT_SHADER, _fs);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Takes effect only at the next link, so it has to precede glLinkProgram.
    glBindAttribLocation(program, CORNER_ATTRIB, "a_corner");
    glLinkProgram(program);
    // The shaders are only marked for deletion while attached; they go with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        die("Failed to build the display scaling pass.");
    }
    pictureLocation = glGetUniformLocation(program, "u_picture");
    CHK();
}

// Window resets the scaler before closing the host, so the context still exists here.
DisplayHostScaler::~DisplayHostScaler() {
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depthStencil);
    glDeleteTextures(1, &texture);
}

void DisplayHostScaler::present(int surfaceWidth, int surfaceHeight, const ScreenRect& area) const {
    // A surface without pixels is left before save(), with no GL state touched.
    if (surfaceWidth <= 0 || surfaceHeight <= 0) {
        return;
    }
    SavedState saved = save();

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Any of these left on could blend, reject or clip the quad; the scissor would also limit the
    // clear of the bars.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    const ScreenRect whole{0, 0, surfaceWidth, surfaceHeight};
    // A 960 x 540 picture on a 1920 x 1201 surface becomes 1920 x 1080 with y = (121 + 1) / 2 =
    // 61, and the GL viewport starts at 1201 - 61 - 1080 = 60.
    const ScreenRect fit = fitPicture(area.width > 0 && area.height > 0 ? area : whole, width, height);
    if (!(fit == whole)) {
        // Black bars; after a swap the back buffer's content is undefined, so they are drawn every time.
        glViewport(0, 0, surfaceWidth, surfaceHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // GL counts rows from the bottom.
    glViewport(fit.x, surfaceHeight - fit.y - fit.height, fit.width, fit.height);

    glUseProgram(program);
    // Samplers take a unit index, not the enum: GL_TEXTURE2 becomes 2.
    glUniform1i(pictureLocation, saved.activeUnit - GL_TEXTURE0); // whatever unit is active now
    glBindTexture(GL_TEXTURE_2D, texture);
    // With no buffer bound, the pointer below is read as the address of _corners; otherwise it
    // would be an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(CORNER_ATTRIB, 2, GL_FLOAT, GL_FALSE, 0, _corners);
    glEnableVertexAttribArray(CORNER_ATTRIB);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CHK();

    // The previous framebuffer is bound again from here, which is why Window::swapBuffers binds 0
    // itself before calling the overlay.
    restore(saved);
}
