// die through a real child process; msg, chk (against a real GL error) and FpsCounter in process.
// The diagnostic build runs this file too, where the hooks must speak.
#include "child_mode.h"
#include "debug.h"
#include "fps_counter.h"
#include "gl_context.h"
#include "process.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {
// The child dies with the message it was given.
const int _dieChild = childMode("VELKRA_DIE_CHILD", [](const std::string& message) { die(message); });
} // namespace

TEST(Die, WritesMessageToStdoutAndExitsWithOne) {
    for (const std::string message : {"eglMakeCurrent failed.", "Error compiling shader:\nline two", ""}) {
        ProcessResult r = runAsChild("", {{"VELKRA_DIE_CHILD", message}});
        EXPECT_EQ(r.exitCode, 1) << message;
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.out, message + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(Hooks, MsgAndChkSpeakOnlyInTheDiagnosticBuild) {
    ensureGlContext();
    while (glGetError() != GL_NO_ERROR) {
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    msg("GlProgram::link()");
    msg("Uniform count: ", 3);
    glEnable(0x7FFF); // no such capability: GL_INVALID_ENUM
    chk("src/window", 42);
    chk("src/window");
    chk();
    glEnable(0x7FFF);
    chk(7, "src/pipeline i=", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(out, "");
    if constexpr (g_diagnostic) {
        EXPECT_EQ(err, "GlProgram::link()\nUniform count: 3\n"
                       "GL error 0x0500 at src/window:42\n"
                       "GL error 0x0500 at src/pipeline i=2:7\n");
    } else {
        EXPECT_EQ(err, "");
    }
}

// The macros take the place from the compiler: this file as the project names it, a file that
// exists below the source folder, and the line of the call.
TEST(Hooks, TheMacrosReportAProjectFileThatExists) {
    EXPECT_STREQ(__FILE__, "tests/debug_test.cpp");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VELKRA_SOURCE_DIR) / __FILE__));
    ensureGlContext();
    while (glGetError() != GL_NO_ERROR) {
    }
    testing::internal::CaptureStderr();
    glEnable(0x7FFF);
    const int line = __LINE__ + 1;
    CHK();
    glEnable(0x7FFF);
    CHK_WITH(" i=", 3);
    const std::string err = testing::internal::GetCapturedStderr();
    while (glGetError() != GL_NO_ERROR) {
    }
    if constexpr (g_diagnostic) {
        EXPECT_EQ(err, "GL error 0x0500 at tests/debug_test.cpp:" + std::to_string(line) + "\n" +
                           "GL error 0x0500 at tests/debug_test.cpp i=3:" + std::to_string(line + 2) + "\n");
        // The reported place read back as a path: a file of the project.
        const std::string place = err.substr(err.find(" at ") + 4, err.find(':') - err.find(" at ") - 4);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VELKRA_SOURCE_DIR) / place)) << place;
    } else {
        EXPECT_EQ(err, "");
    }
}

namespace {
std::string printed(FpsCounter& counter, float now) {
    testing::internal::CaptureStdout();
    counter.printer(now);
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(FpsCounter, PrintsStrictlyAfterTheInterval) {
    FpsCounter counter(2.0f, 64);
    EXPECT_EQ(printed(counter, 1.5f), "");
    EXPECT_EQ(printed(counter, 2.5f), "Avg FPS: inf\n"); // all slots still 0
    EXPECT_EQ(printed(counter, 4.5f), "");               // not greater than 2.5 + 2
    EXPECT_EQ(printed(counter, 4.6f), "Avg FPS: inf\n");
    EXPECT_EQ(printed(counter, std::nanf("")), "");
}

TEST(FpsCounter, AveragesTheWholeRing) {
    FpsCounter counter(2.0f, 64);
    for (int i = 0; i < 64; ++i) {
        counter.addFrameTime(0.02f);
    }
    EXPECT_EQ(printed(counter, 3.0f), "Avg FPS: 50\n");
    // The 65th time overwrites the oldest slot: one slot of 0.04 among 63 of 0.02.
    counter.addFrameTime(0.04f);
    EXPECT_EQ(printed(counter, 6.0f), "Avg FPS: 49.2308\n");
}

TEST(FpsCounter, EmptyRingNeverDividesOrIndexes) {
    for (int count : {0, -5}) {
        FpsCounter counter(2.0f, count);
        counter.addFrameTime(0.02f);
        EXPECT_EQ(printed(counter, 10.0f), "") << count;
    }
}
