// velkra-synth as a real program over an older WAV: stopped by a signal while it renders, it leaves
// the old file as it was and nothing beside it; a path it cannot write ends it before the render
// with one line and status 1; a finished render replaces the file whole, through a link there.
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every entry of dir below it, hidden ones and those in subfolders included, sorted.
std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

const std::string OLD = "RIFF an older render";

} // namespace

TEST(SynthTool, AnInterruptedRenderKeepsTheOldFileAndLeavesNothing) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        writeFile(dir.file("music.wav"), OLD);
        const pid_t pid = startInOwnGroup({buildPath("velkra-synth"), "music.wav"}, dir.path(), dir.file("err"),
                                          {}, dir.file("out"));
        ASSERT_GT(pid, 0);
        // The arrangement is printed before the render, which takes seconds.
        ASSERT_TRUE(waitFor([&] { return readFile(dir.file("out")).find("section") != std::string::npos; }, 60.0));
        kill(pid, signal);
        const int status = waitForExit(pid, 60.0);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFile(dir.file("music.wav")), OLD);
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"err", "music.wav", "out"}));
    }
}

TEST(SynthTool, APathItCannotWriteEndsItBeforeTheRenderAndAFinishedRenderReplacesTheFileWhole) {
    TempDir dir;
    fs::create_directory(dir.file("folder.wav"));
    fs::create_directory(dir.file("elsewhere"));
    writeFile(dir.file("elsewhere/real.wav"), OLD);
    ASSERT_EQ(symlink("elsewhere/real.wav", dir.file("linked.wav").c_str()), 0);
    const std::vector<std::string> before = entriesOf(dir.path());
    const struct {
        const char* path;
        std::string err;
    } refused[] = {
        {"folder.wav", "velkra-synth: cannot write folder.wav: Is a directory\n"},
        {"none/music.wav", "velkra-synth: cannot write none/music.wav: No such file or directory\n"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        const ProcessResult r = runProcess({buildPath("velkra-synth"), row.path}, dir.path(), {}, 60.0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "") << "ended before the render";
        EXPECT_EQ(entriesOf(dir.path()), before);
    }

    const ProcessResult r = runProcess({buildPath("velkra-synth"), "linked.wav"}, dir.path(), {}, 300.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::read_symlink(dir.file("linked.wav")), "elsewhere/real.wav") << "the link stays";
    const std::string wav = readFile(dir.file("elsewhere/real.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "the RIFF size is the whole file's";
    EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the data size is the whole file's";
    EXPECT_EQ(entriesOf(dir.path()), before);
}
