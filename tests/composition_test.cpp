// The frame composition on the real scenes and post effect, in a headless window with pixels read
// back: the scene track's choice (truncation, and no scene for values outside the list), the post
// effect's inputs (this frame's scene on unit 0, this frame's noise on unit 4), its four track
// uniforms, the fixed GL state, the scene list's life, frames that allocate nothing on the main
// thread, and the data files each scene lists against the files it really opens.
#include "composition.h"
#include "debug.h"
#include "demo_fixture.h"
#include "gl_context.h"
#include "noise.h"
#include "noise_reference.h"
#include "scene_shaders.h"
#include "sky.h"
#include "tunnel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>

// Counts the main thread's own allocations while a test asks for it: the frame loop must not
// allocate. The renderer's threads and its C code are not counted. A sanitizer brings its own
// operator new, which must not be replaced, so the count is left to the other builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELKRA_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELKRA_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VELKRA_COUNTS_ALLOCATIONS
#define VELKRA_COUNTS_ALLOCATIONS 1
#endif

namespace {
thread_local bool t_countAllocations = false;
std::atomic<int> g_allocations{0};
} // namespace

#if VELKRA_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
    if (t_countAllocations) {
        ++g_allocations;
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replacement new above takes its memory from malloc, so free is the matching release; GCC
// cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
#endif

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

const Rgba RED = {255, 0, 0, 255};
const Rgba GREEN = {0, 255, 0, 255};
const Rgba BLACK = {0, 0, 0, 255};

// The time at which the track is at row + 0.5, clear of row edges.
float timeOfRow(int row) {
    return static_cast<float>((row + 0.5) / Demo::ROW_RATE);
}

// The 64 x 64 pixels at GL's origin of the bound framebuffer, as RGB in texel order.
std::vector<uint8_t> noiseCorner() {
    const std::vector<uint8_t> picture = readPicture();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = &picture[(static_cast<size_t>(y) * TEST_GL_WIDTH + x) * 4];
            rgb.insert(rgb.end(), p, p + 3);
        }
    }
    return rgb;
}

class CompositionTest : public DemoTest {
  protected:
    void writeShaders(const std::string& postFrag) { writeSceneShaders(folder.path(), postFrag); }
};

} // namespace

TEST(SceneIndex, TruncatesTowardZeroAndRejectsValuesOutsideTheList) {
    struct Case {
        float value;
        size_t count;
        int index;
    };
    const Case cases[] = {
        {0.0f, 2, 0}, {-0.0f, 2, 0},  {0.999f, 2, 0}, {-0.5f, 2, 0},  {-0.999f, 2, 0}, {1.0f, 2, 1},
        {1.7f, 2, 1}, {1.999f, 2, 1}, {2.0f, 2, -1},  {-1.0f, 2, -1}, {-1.5f, 2, -1},  {NaN, 2, -1},
        {INF, 2, -1}, {-INF, 2, -1},  {3e9f, 2, -1},  {-3e9f, 2, -1}, {0.0f, 0, -1},   {4.5f, 5, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sceneIndex(c.value, c.count), c.index)
            << "value " << c.value << " of " << c.count << " scenes";
    }
}

TEST_F(CompositionTest, SceneTrackChoosesTheSceneOrNoneAndThePostEffectAlwaysDraws) {
    writeShaders(NOISE_CORNER_POST);
    const std::vector<float> values = {0.0f, 1.7f, -0.5f, 2.0f, NaN, -1.0f, INF, 0.999f};
    const std::vector<Rgba> pictures = {RED, GREEN, RED, BLACK, BLACK, BLACK, BLACK, RED};
    std::vector<TrackKey> keys;
    for (size_t i = 0; i < values.size(); ++i) {
        keys.push_back({static_cast<int>(i) * 10, values[i], 0});
    }
    folder.writeTrack("scene", keys);
    startDemo();
    Composition composition(testWindow(), *demo);

    for (size_t i = 0; i < values.size(); ++i) {
        demo->updateAt(timeOfRow(static_cast<int>(i) * 10 + 5));
        uint32_t seed = g_seed;
        composition.render();
        SCOPED_TRACE("scene track value " + std::to_string(values[i]));
        for (auto [x, y] : {std::pair{480, 270}, {100, 500}, {959, 539}, {959, 0}}) {
            EXPECT_EQ(toString(readPixel(x, y)), toString(pictures[i])) << "at " << x << ", " << y;
        }
        // The post effect drew even where no scene did.
        EXPECT_EQ(noiseCorner(), referenceNoiseBlock(seed));
    }
}

TEST_F(CompositionTest, FramesOfBothScenesAllocateNothingOnTheMainThread) {
    if (!VELKRA_COUNTS_ALLOCATIONS) {
        GTEST_SKIP() << "a sanitizer build keeps its own operator new";
    }
    writeShaders(NOISE_CORNER_POST);
    folder.writeTrack("scene", {{0, 0.0f, 0}, {100, 1.0f, 0}});
    folder.writeConstantTrack("sky:mult", 300);
    folder.writeConstantTrack("sky:gain", 0.5f);
    folder.writeConstantTrack("sky:clouds.x", 0.06f);
    folder.writeConstantTrack("sky:tunnel.a", 1.0f);
    folder.writeConstantTrack("tunnel:ball.r", 100.0f); // every metacube drawn
    startDemo();
    Composition composition(testWindow(), *demo);
    // A first frame of each scene builds whatever the renderer keeps.
    for (int row : {5, 105}) {
        demo->updateAt(timeOfRow(row));
        composition.render();
    }
    g_allocations = 0;
    t_countAllocations = true;
    for (int frame = 0; frame < 20; ++frame) {
        demo->updateAt(timeOfRow(frame < 10 ? 10 + frame : 110 + frame));
        composition.render();
    }
    t_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(CompositionTest, PostEffectSeesThisFramesSceneOnUnit0AndThisFramesNoiseOnUnit4) {
    writeShaders(NOISE_CORNER_POST);
    folder.writeTrack("scene", {{0, 0.0f, 0}, {10, 1.0f, 0}, {20, 0.0f, 0}});
    startDemo();
    uint32_t seed = g_seed;
    Composition composition(testWindow(), *demo);
    referenceNoiseBlock(seed); // start-up fills the texture once
    ASSERT_EQ(g_seed, seed);

    const std::vector<std::pair<int, Rgba>> frames = {{5, RED}, {15, GREEN}, {15, GREEN}, {25, RED}};
    for (const auto& [row, scene] : frames) {
        demo->updateAt(timeOfRow(row));
        composition.render();
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(toString(readPixel(480, 270)), toString(scene));
        EXPECT_EQ(noiseCorner(), referenceNoiseBlock(seed)) << "each frame shows the next block of the generator";
        EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE4);
    }
}

TEST_F(CompositionTest, PostTracksFeedTheirUniformsAndReadZeroWithoutKeys) {
    writeShaders("uniform sampler2D u_f1;\n"
                 "uniform float u_post_whiteout;\n"
                 "uniform float u_post_fft_bass;\n"
                 "uniform float u_post_fft_treble;\n"
                 "uniform float u_post_rbs;\n"
                 "varying vec4 v_pos;\n"
                 "void main() {\n"
                 "    if (gl_FragCoord.x < 100.0) {\n"
                 "        gl_FragColor = vec4(u_post_whiteout, u_post_fft_bass, u_post_fft_treble, 1.0);\n"
                 "    } else if (gl_FragCoord.x < 200.0) {\n"
                 "        gl_FragColor = vec4(vec3(u_post_rbs), 1.0);\n"
                 "    } else {\n"
                 "        gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5);\n"
                 "    }\n"
                 "}\n");
    struct Case {
        bool keyed;
        Rgba tracks;
        Rgba rbs;
    };
    for (const Case& c : {Case{true, {255, 51, 153, 255}, {102, 102, 102, 255}}, Case{false, BLACK, BLACK}}) {
        SCOPED_TRACE(c.keyed ? "keyed tracks" : "no track files");
        const std::vector<std::pair<const char*, float>> tracks = {
            {"post:whiteout", 1.0f}, {"post:fft_bass", 0.2f}, {"post:fft_treble", 0.6f}, {"post:rbs", 0.4f}};
        for (const auto& [name, value] : tracks) {
            if (c.keyed) {
                folder.writeConstantTrack(name, value);
            } else {
                std::remove(trackFileName(name).c_str());
            }
        }
        startDemo();
        {
            Composition composition(testWindow(), *demo);
            for (int row : {0, 100}) {
                demo->updateAt(timeOfRow(row));
                composition.render();
                EXPECT_EQ(toString(readPixel(50, 270)), toString(c.tracks)) << "row " << row;
                EXPECT_EQ(toString(readPixel(150, 270)), toString(c.rbs)) << "row " << row;
                EXPECT_EQ(toString(readPixel(480, 270)), toString(RED)) << "row " << row;
            }
        }
        demo.reset();
    }
}

TEST_F(CompositionTest, StartUpBuildsSkyThenTunnelAndSetsTheFixedStateTeardownEmptiesTheList) {
    writeShaders(PASS_THROUGH_POST);
    startDemo();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    {
        Composition composition(testWindow(), *demo);
        ASSERT_EQ(_scenes.size(), 2u);
        EXPECT_NE(dynamic_cast<ScSky*>(_scenes[0].get()), nullptr);
        EXPECT_NE(dynamic_cast<ScTunnel*>(_scenes[1].get()), nullptr);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(getInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
        EXPECT_EQ(getInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(getInteger(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
        EXPECT_EQ(getInteger(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);

        // Built again, the list holds the two scenes once more, not four.
        initScenes(*demo);
        EXPECT_EQ(_scenes.size(), 2u);
    }
    EXPECT_TRUE(_scenes.empty());
}

// The start-up's list of data files, which the capture checks before it starts, against the files
// the scenes and the post effect really open: each builds in a folder holding only the files it
// lists and fails with any one of them gone, and every listed file is in the demo's data folder.
TEST_F(CompositionTest, EachSceneOpensExactlyTheDataFilesItLists) {
    namespace fs = std::filesystem;
    writeShaders(PASS_THROUGH_POST);
    startDemo();
    for (const std::string& name : startupDataFiles()) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(VELKRA_SOURCE_DIR) / "data" / name)) << name;
    }
    const fs::path here = folder.path();
    const fs::path aside = here / "aside";
    fs::create_directory(aside);
    for (const fs::directory_entry& entry : fs::directory_iterator(here)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".frag" || extension == ".vert") {
            fs::rename(entry.path(), aside / entry.path().filename());
        }
    }
    const auto build = [&](const std::vector<std::string>& files, const std::string& without,
                           const std::function<void()>& make) {
        for (const std::string& name : files) {
            if (name != without && name != "music.ogg") {
                fs::copy_file(aside / name, here / name, fs::copy_options::overwrite_existing);
            }
        }
        bool built = true;
        {
            DieThrows hold;
            try {
                make();
            } catch (const FatalError&) {
                built = false;
            }
        }
        for (const std::string& name : files) {
            if (name != "music.ogg") {
                fs::remove(here / name);
            }
        }
        return built;
    };
    for (const SceneKind& kind : sceneKinds()) {
        SCOPED_TRACE(kind.name);
        const auto make = [&] { kind.make(*demo); };
        EXPECT_TRUE(build(kind.dataFiles, "", make)) << "with only the files it lists";
        for (const std::string& name : kind.dataFiles) {
            EXPECT_FALSE(build(kind.dataFiles, name, make)) << "without " << name;
        }
    }
    // The composition itself reads the post effect's file and builds every scene.
    const std::vector<std::string> all = startupDataFiles();
    const auto compose = [&] { Composition composition(testWindow(), *demo); };
    EXPECT_TRUE(build(all, "", compose)) << "with only the start-up's files";
    EXPECT_FALSE(build(all, "post.frag", compose)) << "without post.frag";
}
