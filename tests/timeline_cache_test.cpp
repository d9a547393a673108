// The timeline panel drawn as edit mode draws it, its window kept as a picture by the overlay, on a
// real headless GLES2 context with a real Demo (music by oggenc, the dummy audio driver): the
// pixels are those of the panel drawn in full, and as the music plays the panel's own drawing stays
// the same, so that its picture is not drawn again, until something on it changes.
#include "demo_fixture.h"
#include "gl_context.h"
#include "overlay.h"
#include "script_file.h"
#include "timeline_panel.h"
#include "transport.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Three lanes whose values move every frame between 0:0 and 2:0 (rows 0 to 64, 2.76 s), one still.
const char* const SCRIPT = "track ramp linear\n"
                           "0:0 0\n"
                           "2:0 1\n"
                           "track wave smooth\n"
                           "0:0 -2\n"
                           "1:0 3\n"
                           "2:0 -2\n"
                           "track fall linear\n"
                           "0:0 10\n"
                           "2:0 0\n"
                           "track still step\n"
                           "0:0 0.5\n";

SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

class TimelineCacheTest : public DemoTest {
  protected:
    void SetUp() override {
        folder.writeFile("demo.tracks", SCRIPT);
        Demo& d = startDemo();
        transport = std::make_unique<Transport>(d.getPlayer());
        if (!transport->isPaused())
            transport->togglePause(); // the frames say which moment they show
        file = std::make_unique<ScriptFile>(
            "demo.tracks", ".",
            ScriptFile::Target{[&d](const std::string& name, const std::vector<track_key>& keys) {
                                   return d.setTrackKeys(name, keys);
                               },
                               [](const std::vector<ScriptSection>&) {},
                               [](const std::string&, const std::string&) {}});
        file->open(std::chrono::steady_clock::now());
        overlay = std::make_unique<Overlay>(nullptr);
        panel = std::make_unique<TimelinePanel>(d, *transport, *file);
        panel->handleKey(keyDown(SDLK_t));
        ASSERT_TRUE(panel->isShown());
    }
    void TearDown() override {
        panel.reset();
        overlay.reset();
        file.reset();
        transport.reset();
    }

    // One frame of the panel over a picture of one colour at that moment; the whole picture back.
    std::vector<uint8_t> frame(double seconds) {
        transport->seek(seconds);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, TEST_GL_WIDTH, TEST_GL_HEIGHT);
        glClearColor(0.1f, 0.3f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay->beginFrame(TEST_GL_WIDTH, TEST_GL_HEIGHT, 1.0f / 60.0f);
        panel->draw();
        overlay->endFrameAndDraw();
        return readPicture();
    }

    std::unique_ptr<Transport> transport;
    std::unique_ptr<ScriptFile> file;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<TimelinePanel> panel;
};

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return largest;
}

TEST_F(TimelineCacheTest, ThePanelsPictureHasThePixelsOfThePanelDrawnInFull) {
    for (int i = 0; i < 3; ++i)
        frame(1.0); // the windows settle their sizes
    const std::vector<uint8_t> plain = frame(1.0);
    overlay->cacheWindow(TimelinePanel::WINDOW_ID);
    const std::vector<uint8_t> drawn = frame(1.0);
    const std::vector<uint8_t> reused = frame(1.0);
    EXPECT_EQ(overlay->getCacheCounts().drawn, 1);
    EXPECT_EQ(overlay->getCacheCounts().reused, 1);
    // A blend into the window's surface may round a step apart from one into a texture.
    EXPECT_LE(largestDifference(plain, drawn), 1);
    EXPECT_LE(largestDifference(plain, reused), 1);
    EXPECT_GT(largestDifference(plain, frame(2.0)), 10) << "the values and the playhead show the moment";
}

TEST_F(TimelineCacheTest, AsTheMusicPlaysThePanelIsDrawnAgainOnlyWhenItChanges) {
    overlay->cacheWindow(TimelinePanel::WINDOW_ID);
    for (int i = 0; i < 3; ++i)
        frame(0.5);
    const std::vector<uint8_t> first = frame(0.5);
    const ImGuiRenderer::CacheCounts settled = overlay->getCacheCounts();
    // Half a second of frames: the playhead and every moving lane's value change each frame.
    std::vector<uint8_t> last;
    for (int i = 1; i <= 30; ++i)
        last = frame(0.5 + i / 60.0);
    EXPECT_EQ(overlay->getCacheCounts().drawn, settled.drawn) << "the panel's own drawing stayed the same";
    EXPECT_EQ(overlay->getCacheCounts().reused, settled.reused + 30);
    EXPECT_GT(largestDifference(first, last), 10) << "what moves with the music is drawn over the picture";

    // A zoom changes the panel: drawn again, then kept once the view has settled.
    panel->handleKey(keyDown(SDLK_PLUS));
    frame(1.0);
    EXPECT_GT(overlay->getCacheCounts().drawn, settled.drawn);
    frame(1.0);
    frame(1.0);
    const ImGuiRenderer::CacheCounts zoomed = overlay->getCacheCounts();
    frame(1.0);
    EXPECT_EQ(overlay->getCacheCounts().drawn, zoomed.drawn);
}

} // namespace
