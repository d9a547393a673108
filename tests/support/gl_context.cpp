/*
 * Builds an EGL display, pbuffer surface and GLES2 context in that order and makes them current,
 * then offers small reads of GL state and pixels. The reads do not create the context themselves,
 * so ensureGlContext must have run first on the same thread. They return what the framebuffer
 * bound at that moment holds.
 */
#include "gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stdexcept>

namespace {
void makeContext() {
    // The function belongs to an EGL extension, so its address is asked for at run time and may be
    // null.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        throw std::runtime_error("eglGetPlatformDisplayEXT is not available");
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        throw std::runtime_error("no surfaceless EGL display");
    }
    // Names and values alternate up to EGL_NONE. The sizes are minimums, so a config with a deeper
    // depth buffer also matches.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                    EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                    EGL_DEPTH_SIZE,   16,              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // The call can succeed with no match at all, hence the separate test of found.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &found) || found < 1) {
        throw std::runtime_error("no RGBA8 pbuffer EGL config for GLES2");
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, TEST_GL_WIDTH, EGL_HEIGHT, TEST_GL_HEIGHT, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        throw std::runtime_error("eglCreatePbufferSurface failed");
    }
    // Selects the client API that eglCreateContext makes a context for, so it has to come first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        throw std::runtime_error("eglBindAPI failed");
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        throw std::runtime_error("eglCreateContext failed");
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        throw std::runtime_error("eglMakeCurrent failed");
    }
    glViewport(0, 0, TEST_GL_WIDTH, TEST_GL_HEIGHT);
}
} // namespace

void ensureGlContext() {
    // Made once and never torn down: objects of the code under test may be destroyed as late as
    // static destruction, and the GL must still be current then.
    static bool made = false;
    // The flag is set only after makeContext returns; if that throws, the next call tries again.
    if (!made) {
        makeContext();
        made = true;
    }
}

Rgba readPixel(int x, int y) {
    Rgba pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

std::vector<uint8_t> readPicture() {
    // 960 x 540 x 4 makes 2073600 bytes. Pixel (x, y) starts at (y * 960 + x) * 4, so (1, 2) is at
    // 7684.
    std::vector<uint8_t> picture(static_cast<size_t>(TEST_GL_WIDTH) * TEST_GL_HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, TEST_GL_WIDTH, TEST_GL_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    return picture;
}

GLint getInteger(GLenum name) {
    // Stays 0 when GL rejects the name, since glGetIntegerv then writes nothing.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string toString(const Rgba& pixel) {
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) +
           ", " + std::to_string(pixel[3]) + ")";
}
