// The effect shader and its track-driven uniforms, drawn on a real headless GLES2 context: test
// shaders write uniforms into colours, read back from an RGBA8 offscreen target.
#include "demo_fixture.h"

#include "child_mode.h"
#include "gl_context.h"
#include "gl_framebuffer.h"
#include "process.h"
#include "shader.h"

#include <cstdlib>
#include <optional>

namespace {
// The version directive has to come before any other code in a shader, and GLSL ES 1.00 gives
// floats no default precision in a fragment shader, so every test source starts with both.
const char _head[] = "#version 100\nprecision highp float;\n";

// Declarations stay outside main and the body goes inside it, so helper functions can be passed
// along with the uniforms.
std::string fragment(const std::string& declarations, const std::string& body) {
    return std::string(_head) + declarations + "\nvoid main() {\n" + body + "\n}\n";
}

// Children for the fatal paths, started in a folder the parent has prepared: each must die.
const int _shaderChild = childMode("VELKRA_SHADER_CHILD", [](const std::string& m) {
    // The demo is made first and so destroyed last, as the shader is built on a reference to it.
    std::unique_ptr<Demo> demo = makeDemo();
    Shader shader(*demo, fragment("uniform vec4 u_v;", "gl_FragColor = u_v;"));
    if (m == "fifth track") {
        // All five names share the base name v and so feed u_v. Four fill a vec4; the fifth has no
        // component left and must end the process.
        for (const char* name : {"v.x", "v.y", "v.z", "v.w", "v.q"}) {
            shader.addSyncTrack(name);
        }
    } else {
        // Eight values, more than the largest size asked for, so that a size of 5 would still read
        // within the array.
        const float floats[8] = {};
        const int ints[8] = {};
        // The number after the space is the size: "int -1" gives -1 and "float 5" gives 5.
        const int size = std::atoi(m.c_str() + m.find(' ') + 1);
        if (m.rfind("float", 0) == 0) {
            shader.setUniform("u_v", size, floats);
        } else {
            // The int mode goes by location where the float mode goes by name, so the two modes
            // cover both ways of naming a uniform.
            shader.setUniform(0u, size, ints);
        }
    }
    // Differs from the 1 the parent expects of a fatal error, so a child that survives cannot pass
    // for one that died.
    std::exit(3); // did not die
});

// The place every picture is drawn: RGBA8, so values read back exactly, and the client-memory
// square needs no array buffer bound (the geometry leaves its last buffer bound).
class Target {
  public:
    // Needs a current GL context, so tests make it only after startDemo. With an array buffer
    // still bound, GL would take the square's client pointer for an offset into that buffer.
    Target() : framebuffer(TEST_GL_WIDTH, TEST_GL_HEIGHT) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        clear();
    }
    // Binds the framebuffer as well as clearing it, and draw relies on that. Alpha is cleared to
    // 0, so a pixel the shader never reached differs from the opaque colours the tests expect.
    void clear() const {
        framebuffer.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Leaves the picture in the bound framebuffer, so a test can read more pixels after the one
    // returned. The default point suits shaders that fill the target with one colour.
    Rgba draw(const Shader& shader, int x = 10, int y = 10) const {
        clear();
        shader.draw();
        return readPixel(x, y);
    }

  private:
    GlFramebuffer framebuffer;
};

// Rounds to the nearest byte: 0.4 * 255 + 0.5 is about 102.5 and gives 102. The value must lie in
// 0 to 1, or it does not fit the byte.
uint8_t byte(float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); }

// Allows one step either way per channel, since a float colour turned into 8 bits may round up or
// down.
void expectNear(const Rgba& actual, const Rgba& expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1) << what << ": " << toString(actual) << " vs " << toString(expected);
    }
}
} // namespace

// The base name ends before the last dot, so "a.b.c" gives "a.b" and a name without a dot stays
// whole. The uniform name puts u_ in front and turns each dot and colon into an underscore.
// Different base names can therefore meet: "a.b" and "a:b" both give u_a_b.
TEST(TrackNames, BaseAndUniformNames) {
    struct Case {
        const char* track;
        const char* base;
        const char* uniform;
    };
    // The list's type is spelled out because it cannot be deduced from nested braces.
    for (const Case& c : std::initializer_list<Case>{
             {"sky:lcolor.r", "sky:lcolor", "u_sky_lcolor"},
             {"post:fft_bass", "post:fft_bass", "u_post_fft_bass"},
             {"test", "test", "u_test"},
             {"a.b.c", "a.b", "u_a_b"},
             {"x.", "x", "u_x"},
             {".x", "", "u_"},
             {"a:b", "a:b", "u_a_b"},
             {"a:b:c.d.e", "a:b:c.d", "u_a_b_c_d"},
             {"", "", "u_"},
         }) {
        EXPECT_EQ(trackNameToBaseName(c.track), c.base) << c.track;
        EXPECT_EQ(trackNameToUniformName(trackNameToBaseName(c.track)), c.uniform) << c.track;
    }
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ShaderTest : public DemoTest {};

// Within one base name the order of calls picks the component, not the suffix. Between base names
// that share a uniform the last upload wins: a:b gives 204 in both orders of calls, so that order
// does not decide it.
TEST_F(ShaderTest, TracksFeedUniformsGroupedByBaseNameInOrderOfCalls) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::optional<float>>> tracks; // in order of calls; no value: no file
        std::string declaration;
        std::string colour;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        {"the first call feeds x, whatever the suffix",
         {{"sky:lcolor.b", 0.2f}, {"sky:lcolor.r", 0.4f}, {"sky:lcolor.g", 0.6f}},
         "uniform vec3 u_sky_lcolor;", "vec4(u_sky_lcolor, 1.0)", {51, 102, 153, 255}},
        {"one track is a float", {{"post:whiteout", 0.8f}}, "uniform float u_post_whiteout;",
         "vec4(u_post_whiteout, 0.0, 0.0, 1.0)", {204, 0, 0, 255}},
        {"the same track twice is a vec2 of equal parts", {{"glow", 0.4f}, {"glow", 0.4f}},
         "uniform vec2 u_glow;", "vec4(u_glow, 0.0, 1.0)", {102, 102, 0, 255}},
        {"four tracks are a vec4", {{"c.x", 0.2f}, {"c.y", 0.4f}, {"c.z", 0.6f}, {"c.w", 0.8f}},
         "uniform vec4 u_c;", "u_c", {51, 102, 153, 204}},
        {"a.b.c feeds u_a_b", {{"a.b.c", 0.6f}}, "uniform float u_a_b;", "vec4(u_a_b, 0.0, 0.0, 1.0)",
         {153, 0, 0, 255}},
        {"x. feeds u_x", {{"x.", 0.4f}}, "uniform float u_x;", "vec4(u_x, 0.0, 0.0, 1.0)", {102, 0, 0, 255}},
        {".x feeds u_", {{".x", 0.2f}}, "uniform float u_;", "vec4(u_, 0.0, 0.0, 1.0)", {51, 0, 0, 255}},
        {"a:b is uploaded after a.b and wins", {{"a:b", 0.8f}, {"a.b.x", 0.2f}}, "uniform float u_a_b;",
         "vec4(u_a_b, 0.0, 0.0, 1.0)", {204, 0, 0, 255}},
        {"a:b wins also when added last", {{"a.b.x", 0.2f}, {"a:b", 0.8f}}, "uniform float u_a_b;",
         "vec4(u_a_b, 0.0, 0.0, 1.0)", {204, 0, 0, 255}},
        {"a track without a file is 0", {{"m.r", std::nullopt}, {"m.g", 0.6f}}, "uniform vec2 u_m;",
         "vec4(u_m, 0.0, 1.0)", {0, 153, 0, 255}},
        {"a uniform the shader lacks changes nothing", {{"absent", 0.4f}}, "uniform float u_other;",
         "vec4(0.2, u_other, 0.0, 1.0)", {51, 0, 0, 255}},
    };
    // All files are written before the demo starts and share one folder, so a track name used by
    // several cases must have the same value in each.
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.tracks) {
            // No value means no file is written, which is how the missing track m.r comes to read
            // 0.
            if (value) {
                folder.writeConstantTrack(name, *value);
            }
        }
    }
    Demo& d = startDemo();
    Target target;
    for (const Case& c : cases) {
        // A new shader for each case, so no tracks carry over from the one before.
        Shader shader(d, fragment(c.declaration, "gl_FragColor = " + c.colour + ";"));
        for (const auto& [name, value] : c.tracks) {
            shader.addSyncTrack(name);
        }
        expectNear(target.draw(shader), c.expected, c.what);
    }
}

// Row 232 at 10 seconds means 23.2 rows a second. The first draw comes before any updateAt and
// must show the key at row 0.
TEST_F(ShaderTest, TrackValuesFollowTheTimeOfEachDraw) {
    folder.writeTrack("fade", {{0, 0.2f, 0}, {232, 0.6f, 0}});
    Demo& d = startDemo();
    Target target;
    Shader shader(d, fragment("uniform float u_fade;", "gl_FragColor = vec4(u_fade, 0.0, 0.0, 1.0);"));
    shader.addSyncTrack("fade");
    expectNear(target.draw(shader), {51, 0, 0, 255}, "row 0");
    d.updateAt(10.0f);
    expectNear(target.draw(shader), {153, 0, 0, 255}, "row 232");
    // A track added between draws takes part from the next draw on.
    Shader late(d, fragment("uniform vec2 u_fade;", "gl_FragColor = vec4(u_fade, 0.0, 1.0);"));
    // One track is uploaded as a single float. GL refuses that for a vec2 and leaves the uniform
    // at its initial 0, hence the black picture.
    late.addSyncTrack("fade");
    expectNear(target.draw(late), {0, 0, 0, 255}, "a float upload leaves a vec2 alone");
    // The same name again adds a second component, so the upload now fits the vec2 and both parts
    // show 0.6, which is 153.
    late.addSyncTrack("fade");
    expectNear(target.draw(late), {153, 153, 0, 255}, "second track added");
}

TEST_F(ShaderTest, AFifthTrackForOneUniformIsFatal) {
    ProcessResult r = runAsChild(folder.path(), {{"VELKRA_SHADER_CHILD", "fifth track"}});
    // Exit code 1 is the fatal path; the child would return 3 had it outlived the fifth track.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "Shader: SyncTrackUniform too many tracks per uniform.\n");
}

TEST_F(ShaderTest, SetUniformUploadsOneToFourValuesAndRestoresTheCurrentProgram) {
    Demo& d = startDemo();
    Target target;
    // Eight strips of 120 pixels: floats u_a to u_d, then ints u_ia to u_id (shown divided by 255).
    const std::string source = fragment(
        "uniform float u_a; uniform vec2 u_b; uniform vec3 u_c; uniform vec4 u_d;\n"
        "uniform int u_ia; uniform ivec2 u_ib; uniform ivec3 u_ic; uniform ivec4 u_id;",
        "float s = gl_FragCoord.x / 120.0;\n"
        "vec4 c = vec4(0.0);\n"
        "if (s < 1.0) c = vec4(u_a, 0.0, 0.0, 1.0);\n"
        "else if (s < 2.0) c = vec4(u_b, 0.0, 1.0);\n"
        "else if (s < 3.0) c = vec4(u_c, 1.0);\n"
        "else if (s < 4.0) c = u_d;\n"
        "else if (s < 5.0) c = vec4(float(u_ia) / 255.0, 0.0, 0.0, 1.0);\n"
        "else if (s < 6.0) c = vec4(vec2(u_ib) / 255.0, 0.0, 1.0);\n"
        "else if (s < 7.0) c = vec4(vec3(u_ic) / 255.0, 1.0);\n"
        "else c = vec4(u_id) / 255.0;\n"
        "gl_FragColor = c;");
    Shader shader(d, source);
    // The program's number is taken from the GL state, which works only while construction leaves
    // the new program current. The locations are looked up with it later.
    const GLuint program = static_cast<GLuint>(getInteger(GL_CURRENT_PROGRAM));
    ASSERT_NE(program, 0u) << "construction leaves the shader's program current";
    Shader other(d, fragment("", "gl_FragColor = vec4(1.0);"));
    const GLint otherProgram = getInteger(GL_CURRENT_PROGRAM);
    ASSERT_NE(otherProgram, static_cast<GLint>(program));

    const char* floatNames[] = {"u_a", "u_b", "u_c", "u_d"};
    const char* intNames[] = {"u_ia", "u_ib", "u_ic", "u_id"};
    for (bool byName : {true, false}) {
        // The second pass uses other values than the first, so values left in the uniforms by name
        // cannot make the calls by location pass.
        const float base = byName ? 0.2f : 0.4f;
        const int intBase = byName ? 10 : 110;
        for (int size = 1; size <= 4; ++size) {
            float floats[4] = {};
            int ints[4] = {};
            for (int i = 0; i < size; ++i) {
                floats[i] = base + 0.1f * static_cast<float>(i);
                ints[i] = intBase + 20 * i;
            }
            // Another shader's program is current, or none at all: either way it stays so.
            const GLint current = size % 2 == 1 ? otherProgram : 0;
            // GL uploads uniforms to the current program, so setUniform has to switch to its own
            // and back. Odd sizes start from the other shader's program, even sizes from none.
            glUseProgram(static_cast<GLuint>(current));
            if (byName) {
                shader.setUniform(floatNames[size - 1], size, floats);
                shader.setUniform(intNames[size - 1], size, ints);
            } else {
                // Locations come from the linked program and are not known beforehand, so they are
                // looked up by the same names.
                shader.setUniform(static_cast<unsigned>(glGetUniformLocation(program, floatNames[size - 1])), size,
                                  floats);
                shader.setUniform(static_cast<unsigned>(glGetUniformLocation(program, intNames[size - 1])), size, ints);
            }
            EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), current) << size;
        }
        // The returned pixel is not needed; the strips are read one by one from the same picture
        // below.
        target.draw(shader);
        EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(program)) << "draw leaves its program current";
        for (int size = 1; size <= 4; ++size) {
            // The test shader fills components a uniform lacks with 0 and alpha with 1, so these
            // start values stand until the loop replaces them. Only size 4 reaches alpha.
            Rgba floatPixel = {0, 0, 0, 255};
            Rgba intPixel = {0, 0, 0, 255};
            for (int i = 0; i < size; ++i) {
                floatPixel[i] = byte(base + 0.1f * static_cast<float>(i));
                // By name with size 3 this gives 10, 30 and 50; the shader divides by 255 so that
                // the bytes come back as they were.
                intPixel[i] = static_cast<uint8_t>(intBase + 20 * i);
            }
            const std::string how = byName ? " by name" : " by location";
            // The middle of the strip, away from its borders: size 3 is read at 120 * 2 + 60 =
            // 300, inside 240 to 359.
            expectNear(readPixel(120 * (size - 1) + 60, 10), floatPixel, "float size " + std::to_string(size) + how);
            // The int strips follow the four float ones: size 1 is read at 120 * 4 + 60 = 540,
            // inside 480 to 599.
            expectNear(readPixel(120 * (size + 3) + 60, 10), intPixel, "int size " + std::to_string(size) + how);
        }
    }
}

TEST_F(ShaderTest, SetUniformWithABadSizeIsFatal) {
    // The sizes just outside 1 to 4, with -1 in place of 0 for ints.
    for (const std::string mode : {"float 0", "float 5", "int -1", "int 5"}) {
        ProcessResult r = runAsChild(folder.path(), {{"VELKRA_SHADER_CHILD", mode}});
        EXPECT_EQ(r.exitCode, 1) << mode << ": " << r.err;
        // The message names the type, which is the part of the mode before the space: "int -1"
        // gives "int".
        const std::string kind = mode.substr(0, mode.find(' '));
        EXPECT_EQ(r.out, "Shader::setUniform (" + kind + ") invalid size\n") << mode;
    }
}

TEST_F(ShaderTest, AutomaticUniformsAndSamplerUnits) {
    // Twelve strips of 80 pixels: the samplers u_f1 to u_f4 and u_t1 to u_t4, then checks of the
    // resolution, time, bass and treble (green when right, red when wrong).
    folder.writeFile("auto.frag",
                     fragment("uniform sampler2D u_f1, u_f2, u_f3, u_f4, u_t1, u_t2, u_t3, u_t4;\n"
                              "uniform vec2 u_resolution; uniform float u_time, u_fft_bass, u_fft_treble;\n"
                              "uniform vec3 u_expect;\n"
                              "vec4 check(bool ok) { return ok ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n"
                              "bool same(float a, float b) { return abs(a - b) <= 1e-6 * max(1.0, abs(b)); }",
                              "float s = gl_FragCoord.x / 80.0;\n"
                              "vec2 uv = vec2(0.5);\n"
                              "vec4 c;\n"
                              "if (s < 1.0) c = texture2D(u_f1, uv);\n"
                              "else if (s < 2.0) c = texture2D(u_f2, uv);\n"
                              "else if (s < 3.0) c = texture2D(u_f3, uv);\n"
                              "else if (s < 4.0) c = texture2D(u_f4, uv);\n"
                              "else if (s < 5.0) c = texture2D(u_t1, uv);\n"
                              "else if (s < 6.0) c = texture2D(u_t2, uv);\n"
                              "else if (s < 7.0) c = texture2D(u_t3, uv);\n"
                              "else if (s < 8.0) c = texture2D(u_t4, uv);\n"
                              "else if (s < 9.0) c = check(u_resolution == vec2(960.0, 540.0));\n"
                              "else if (s < 10.0) c = check(same(u_time, u_expect.x));\n"
                              "else if (s < 11.0) c = check(same(u_fft_bass, u_expect.y));\n"
                              "else c = check(same(u_fft_treble, u_expect.z));\n"
                              "gl_FragColor = c;"));
    Demo& d = startDemo();
    Target target;
    // Keeps the textures alive until the shader has drawn; they would be deleted with their
    // objects.
    std::vector<GlTexture> textures;
    for (int unit = 0; unit < 8; ++unit) {
        // The unit is made active before its texture is created, so that each texture is bound to
        // a unit of its own and stays there for the draw.
        GlTexture::useUnit(static_cast<unsigned>(unit));
        textures.emplace_back(1, 1, GL_RGBA, GL_NEAREST, GL_REPEAT, GL_TEXTURE_2D);
        // Each unit gets its own colour, so a sampler set to the wrong unit shows. Unit 3 is 95,
        // 170, 15, and the last, unit 7, is 195, 90, 35, still within a byte.
        const uint8_t texel[4] = {static_cast<uint8_t>(20 + 25 * unit), static_cast<uint8_t>(230 - 20 * unit),
                                  static_cast<uint8_t>(5 * unit), 255};
        textures.back().setTexSubImage2D(0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    Shader shader = Shader::loadFromFile(d, "auto.frag");
    d.updateAt(1.5f);
    // An unset uniform is 0 and two equal values would hide a swap of bass and treble, so the
    // checks below mean something only if these three hold.
    ASSERT_NE(d.getFftBass(), 0.0f);
    ASSERT_NE(d.getFftTreble(), 0.0f);
    ASSERT_NE(d.getFftBass(), d.getFftTreble());
    // Read after updateAt, so they belong to the same moment as the uniforms the draw uploads.
    const float expect[3] = {d.getTime(), d.getFftBass(), d.getFftTreble()};
    shader.setUniform("u_expect", 3, expect);
    target.draw(shader);
    for (int unit = 0; unit < 8; ++unit) {
        const Rgba texel = {static_cast<uint8_t>(20 + 25 * unit), static_cast<uint8_t>(230 - 20 * unit),
                            static_cast<uint8_t>(5 * unit), 255};
        // Compared exactly, since an 8-bit texel read without blending between neighbours lands in
        // an 8-bit target unchanged. Units 0 to 3 belong to u_f1 to u_f4, units 4 to 7 to u_t1 to
        // u_t4.
        EXPECT_EQ(readPixel(80 * unit + 40, 270), texel) << "unit " << unit;
    }
    const char* checks[] = {"u_resolution", "u_time", "u_fft_bass", "u_fft_treble"};
    for (int i = 0; i < 4; ++i) {
        // The check strips start after the eight samplers: the first is read at 80 * 8 + 40 = 680.
        // The brackets around the Rgba keep the macro from splitting it at its commas.
        EXPECT_EQ(readPixel(80 * (8 + i) + 40, 270), (Rgba{0, 255, 0, 255})) << checks[i];
    }
}
