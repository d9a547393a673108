#include "display_host_web.h"

#include "debug.h"

namespace {
constexpr const char* CANVAS = "#canvas";
bool g_keepPicture = false;
} // namespace

std::string startDisplayPlatform(DisplayBackend) { return "Web (WebGL 2)"; }

std::unique_ptr<DisplayHost> DisplayHost::create(DisplayBackend, int, int) {
    return std::make_unique<DisplayHostWeb>(g_keepPicture);
}

void DisplayHostWeb::setKeepPicture(bool keep) { g_keepPicture = keep; }

void DisplayHostWeb::open() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // WebGL 2, not 1: the framebuffer and cloud textures are not powers of two and repeat, which
    // WebGL 1 leaves incomplete (a black picture). The shaders stay GLSL ES 1.00, which WebGL 2 takes.
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE; // an opaque picture, as on a screen
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE;
    attributes.antialias = EM_FALSE; // the native context has no multisampling either
    attributes.preserveDrawingBuffer = keepPicture ? EM_TRUE : EM_FALSE;
    attributes.failIfMajorPerformanceCaveat = EM_FALSE; // a software renderer still plays
    context = emscripten_webgl_create_context(CANVAS, &attributes);
    if (context <= 0) {
        die("Failed to create a WebGL 2 context: this browser, or its graphics driver, has no WebGL 2.");
    }
    emscripten_webgl_make_context_current(context);
}

void DisplayHostWeb::close() {
    if (context > 0) {
        emscripten_webgl_destroy_context(context);
        context = 0;
    }
}

bool DisplayHostWeb::getDisplaySize(int& width, int& height) const {
    // The canvas's drawing buffer is the display: the page scales it to the browser window itself.
    getSurfaceSize(width, height);
    return width > 0 && height > 0;
}

void DisplayHostWeb::getSurfaceSize(int& width, int& height) const {
    emscripten_get_canvas_element_size(CANVAS, &width, &height);
}
