// readWholeFile on real files of every kind a path can name: only a regular file within the
// caller's limit is read; a FIFO (which would block a plain open) and a device are refused at once;
// a file that is not there is told apart from one that is there but cannot be read.
#include "file_reader.h"
#include "process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

TEST(FileReader, ReadsOnlyRegularFilesWithinTheLimit) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make; // the path to read
        size_t limit;
        ReadOutcome outcome;
        std::string bytesOrError;
    };
    const ReadOutcome READ = ReadOutcome::READ;
    const ReadOutcome ABSENT = ReadOutcome::ABSENT;
    const ReadOutcome UNREADABLE = ReadOutcome::UNREADABLE;
    const Case cases[] = {
        {"a small file", [&] { writeFile(dir.file("a"), "abc\n"); return dir.file("a"); }, 1 * MIB, READ, "abc\n"},
        {"an empty file", [&] { writeFile(dir.file("e"), ""); return dir.file("e"); }, 1 * MIB, READ, ""},
        {"exactly the limit", [&] { writeFile(dir.file("x"), std::string(100, 'x')); return dir.file("x"); }, 100,
         READ, std::string(100, 'x')},
        {"one byte over", [&] { writeFile(dir.file("y"), std::string(101, 'y')); return dir.file("y"); }, 100,
         UNREADABLE, "larger than 100 bytes"},
        // Sparse: the size is there, the disk space is not.
        {"a MiB over a limit of 64 MiB",
         [&] {
             const std::string p = dir.file("big");
             writeFile(p, "");
             EXPECT_EQ(truncate(p.c_str(), 65 * static_cast<off_t>(MIB)), 0);
             return p;
         },
         64 * MIB, UNREADABLE, "larger than 64 MiB"},
        {"missing", [&] { return dir.file("none"); }, 1 * MIB, ABSENT, "No such file or directory"},
        {"a folder", [&] { return dir.path(); }, 1 * MIB, UNREADABLE, "Is a directory"},
        {"a FIFO", [&] { mkfifo(dir.file("fifo").c_str(), 0600); return dir.file("fifo"); }, 1 * MIB, UNREADABLE,
         "not a regular file"},
        {"/dev/zero", [] { return std::string("/dev/zero"); }, 1 * MIB, UNREADABLE, "not a regular file"},
        {"a link to /dev/zero",
         [&] { EXPECT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0); return dir.file("zero"); }, 1 * MIB,
         UNREADABLE, "not a regular file"},
        // Nothing there to read and nothing in the way of writing one: absent, not unreadable.
        {"a dangling link",
         [&] { EXPECT_EQ(symlink("gone", dir.file("dangling").c_str()), 0); return dir.file("dangling"); }, 1 * MIB,
         ABSENT, "No such file or directory"},
        {"a loop of links",
         [&] { EXPECT_EQ(symlink("loop", dir.file("loop").c_str()), 0); return dir.file("loop"); }, 1 * MIB,
         UNREADABLE, "Too many levels of symbolic links"},
        {"below a file", [&] { writeFile(dir.file("f"), "f"); return dir.file("f/x"); }, 1 * MIB, ABSENT,
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        std::string bytes = "left over";
        std::string error = "left over";
        ReadOutcome outcome = c.outcome == READ ? ABSENT : READ;
        const bool read = c.outcome == READ;
        EXPECT_EQ(readWholeFile(path, bytes, error, c.limit, &outcome), read);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(read ? bytes : error, c.bytesOrError);
        EXPECT_EQ(read ? error : bytes, "");
    }
}

} // namespace
