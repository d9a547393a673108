// writeFileAtomically and writeNewFile on real files: links and folders planted where the temporary
// file might go, links to the file, a file its user may not write, a full disk (a small tmpfs in a
// private mount namespace), numbered copies that never overwrite anything, and a sync, close or
// rename that fails or a file planted at the very temporary name, as the system calls below
// arrange.
#include "file_reader.h"
#include "file_writer.h"
#include "forked.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// A failing disk or a racing planter, at the system calls: these definitions take the place of the C
// library's for the whole test program. Armed, each fails (or, for open, first plants a file or link
// at the exact name about to be created) once for a temporary file of the writer, a name ending in
// ".part"; otherwise each does the real system call.
namespace {

enum class Fault { NONE, FSYNC, CLOSE, RENAME, PLANT_FILE, PLANT_LINK };
Fault g_fault = Fault::NONE;
std::string g_planted;     // where open planted something
std::string g_plantTarget; // what a planted link leads to

bool isTemporary(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0;
}

bool fdIsTemporary(int fd) {
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 && isTemporary(std::string(path, static_cast<size_t>(n)));
}

// True (and disarmed) when the armed fault is this one and the file is the writer's temporary one.
bool strikes(Fault fault, bool temporary) {
    if (g_fault != fault || !temporary) {
        return false;
    }
    g_fault = Fault::NONE;
    return true;
}

} // namespace

extern "C" int fsync(int fd) {
    if (strikes(Fault::FSYNC, fdIsTemporary(fd))) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int close(int fd) {
    const bool fails = strikes(Fault::CLOSE, fdIsTemporary(fd));
    // Closed all the same, as Linux does when a close reports a delayed write error.
    const int result = static_cast<int>(syscall(SYS_close, fd));
    if (fails) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    if (strikes(Fault::RENAME, isTemporary(from))) {
        errno = EIO;
        return -1;
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const bool creating = (flags & O_CREAT) != 0;
    if (strikes(Fault::PLANT_FILE, creating && isTemporary(path))) {
        const int planted = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (planted >= 0) {
            (void)!write(planted, "planted", 7);
            syscall(SYS_close, planted);
            g_planted = path;
        }
    } else if (strikes(Fault::PLANT_LINK, creating && isTemporary(path))) {
        if (symlink(g_plantTarget.c_str(), path) == 0) {
            g_planted = path;
        }
    }
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace {

const std::string NEW = "track post:whiteout\n0 1.0 linear\n";

std::string modeOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

std::string linkOf(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}

// Names as listing gives them: sorted, separated by blanks.
std::string sortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : " ") + n;
    }
    return text;
}

// Every entry in the named folders below root, "folder/name", sorted: a temporary file left
// behind, or a planted one replaced, shows here.
std::string listing(const std::string& root, const std::vector<std::string>& folders) {
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        DIR* d = opendir((root + "/" + folder).c_str());
        if (d == nullptr) {
            names.push_back(folder + " unreadable");
            continue;
        }
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(folder + "/" + e->d_name);
            }
        }
        closedir(d);
    }
    return sortedNames(names);
}

void plantFile(const std::string& path, const std::string& bytes, mode_t mode) {
    writeFile(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void plantLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
}

// One file as it must be afterwards: its bytes and mode, or the link it must still be.
struct Expect {
    std::string path; // below the test's root
    std::string bytes;
    std::string mode;   // "0640"; for a link, empty
    std::string linkTo; // non-empty: path must be this link, untouched
};

class UmaskFixed : public ::testing::Test {
  protected:
    // New files get 0666 less the umask: 022 here gives 0644, which neither mkstemp's 0600 nor a
    // copied mode of the rows below would give.
    void SetUp() override { saved = umask(022); }
    void TearDown() override { umask(saved); }
    mode_t saved = 0;
};

using FileWriter = UmaskFixed;

TEST_F(FileWriter, WritesOnlyTheFileMeantAndKeepsLinksAndModes) {
    struct Case {
        const char* name;
        std::function<void(const std::string& root)> plant; // root holds d/ (the data) and out/
        std::string path;                                   // written, below root
        bool ok;
        std::string error; // "ROOT" stands for the root
        std::string entries;
        std::vector<Expect> expect;
    };
    const Case cases[] = {
        {"a new file", [](const std::string&) {}, "d/a", true, "", "d/a", {{"d/a", NEW, "0644", ""}}},
        {"over a file: its mode kept",
         [](const std::string& r) { plantFile(r + "/d/a", "old", 0640); },
         "d/a",
         true,
         "",
         "d/a",
         {{"d/a", NEW, "0640", ""}}},
        {"a planted .part link to a file outside",
         [](const std::string& r) {
             plantFile(r + "/d/a", "old", 0644);
             plantFile(r + "/out/secret", "secret", 0600);
             plantLink(r + "/out/secret", r + "/d/a.part");
         },
         "d/a",
         true,
         "",
         "d/a d/a.part out/secret",
         {{"d/a", NEW, "0644", ""},
          {"out/secret", "secret", "0600", ""},
          {"d/a.part", "", "", "ROOT/out/secret"}}},
        {"a planted .part folder",
         [](const std::string& r) {
             plantFile(r + "/d/a", "old", 0644);
             ASSERT_EQ(mkdir((r + "/d/a.part").c_str(), 0755), 0);
         },
         "d/a",
         true,
         "",
         "d/a d/a.part",
         {{"d/a", NEW, "0644", ""}, {"d/a.part", "", "0755", ""}}},
        {"a link to the file elsewhere",
         [](const std::string& r) {
             plantFile(r + "/out/real", "old", 0640);
             plantLink(r + "/out/real", r + "/d/a");
         },
         "d/a",
         true,
         "",
         "d/a out/real",
         {{"d/a", "", "", "ROOT/out/real"}, {"out/real", NEW, "0640", ""}}},
        {"a chain of relative links",
         [](const std::string& r) {
             plantFile(r + "/out/real", "old", 0600);
             plantLink("b", r + "/d/a");
             plantLink("../out/real", r + "/d/b");
         },
         "d/a",
         true,
         "",
         "d/a d/b out/real",
         {{"d/a", "", "", "b"}, {"d/b", "", "", "../out/real"}, {"out/real", NEW, "0600", ""}}},
        {"a dangling link: its target made",
         [](const std::string& r) { plantLink("../out/new", r + "/d/a"); },
         "d/a",
         true,
         "",
         "d/a out/new",
         {{"d/a", "", "", "../out/new"}, {"out/new", NEW, "0644", ""}}},
        {"a folder at the path",
         [](const std::string& r) { ASSERT_EQ(mkdir((r + "/d/a").c_str(), 0755), 0); },
         "d/a",
         false,
         "cannot write ROOT/d/a: Is a directory",
         "d/a",
         {}},
        {"a link to a folder",
         [](const std::string& r) { plantLink("../out", r + "/d/a"); },
         "d/a",
         false,
         "cannot write ROOT/d/../out: Is a directory",
         "d/a",
         {{"d/a", "", "", "../out"}}},
        {"a missing folder",
         [](const std::string&) {},
         "d/none/a",
         false,
         "cannot write ROOT/d/none/a: No such file or directory",
         "",
         {}},
        {"a loop of links",
         [](const std::string& r) {
             plantLink("b", r + "/d/a");
             plantLink("a", r + "/d/b");
         },
         "d/a",
         false,
         "cannot write ROOT/d/a: Too many levels of symbolic links",
         "d/a d/b",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string& root = dir.path();
        ASSERT_EQ(mkdir((root + "/d").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/out").c_str(), 0755), 0);
        c.plant(root);
        std::string error = "left over";
        EXPECT_EQ(writeFileAtomically(root + "/" + c.path, NEW, error), c.ok);
        if (!c.ok) {
            std::string expected = c.error;
            expected.replace(expected.find("ROOT"), 4, root);
            EXPECT_EQ(error, expected);
        }
        EXPECT_EQ(listing(root, {"d", "out"}), c.entries);
        for (Expect e : c.expect) {
            SCOPED_TRACE(e.path);
            const std::string path = root + "/" + e.path;
            if (!e.linkTo.empty()) {
                if (e.linkTo.compare(0, 4, "ROOT") == 0) {
                    e.linkTo.replace(0, 4, root);
                }
                EXPECT_EQ(linkOf(path), e.linkTo);
                continue;
            }
            EXPECT_EQ(linkOf(path), "") << "a link where a file or folder must be";
            EXPECT_EQ(modeOf(path), e.mode);
            if (!e.bytes.empty()) {
                EXPECT_EQ(readFile(path), e.bytes);
            }
        }
    }
}

// A file its user may not write stays as it is, though the folder would let a rename replace it.
// As root, which may write anything, the check runs in a child that has become nobody.
TEST_F(FileWriter, RefusesAFileItsUserMayNotWrite) {
    TempDir dir;
    const std::string d = dir.file("d");
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    plantFile(d + "/ro", "old", 0444);
    plantFile(d + "/rw", "old", 0644);
    plantFile(d + "/secret", "x", 0000);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
        for (const char* name : {"", "/ro", "/rw", "/secret"}) {
            ASSERT_EQ(chown((d + name).c_str(), NOBODY_ID, NOBODY_ID), 0);
        }
    }
    const std::string result = runForked([&] {
        std::string why;
        if (root && !becomeNobody(why)) {
            return "SKIP " + why;
        }
        std::string log;
        std::string error;
        log += writeFileAtomically(d + "/ro", NEW, error) ? "ro written\n" : "ro: " + error + "\n";
        // The same folder lets this user write a file it may: the refusal above is the file's own.
        log += writeFileAtomically(d + "/rw", NEW, error) ? "rw written\n" : "rw: " + error + "\n";
        std::string bytes;
        ReadOutcome outcome = ReadOutcome::READ;
        readWholeFile(d + "/secret", bytes, error, MIB, &outcome);
        log += std::string("secret ") +
               (outcome == ReadOutcome::UNREADABLE ? "unreadable: " : "not unreadable: ") + error + "\n";
        return log;
    });
    if (result.compare(0, 5, "SKIP ") == 0) {
        GTEST_SKIP() << result.substr(5);
    }
    EXPECT_EQ(result, "ro: cannot write " + d +
                          "/ro: Permission denied\nrw written\nsecret unreadable: Permission denied\n");
    EXPECT_EQ(readFile(d + "/ro"), "old");
    EXPECT_EQ(modeOf(d + "/ro"), "0444");
    EXPECT_EQ(readFile(d + "/rw"), NEW);
    EXPECT_EQ(listing(dir.path(), {"d"}), "d/ro d/rw d/secret");
}

TEST_F(FileWriter, NewFilesAreNumberedAndOverwriteNothing) {
    TempDir dir;
    const std::string base = dir.file("d/demo.tracks.conflict");
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    struct Step {
        const char* name;
        std::function<void()> plant;
        std::string bytes;
        std::string written; // the name chosen, below the folder
    };
    const Step steps[] = {
        {"nothing there yet", [] {}, "first", "demo.tracks.conflict"},
        {"the base taken", [] {}, "second", "demo.tracks.conflict.2"},
        {"the base and .2 taken", [] {}, "third", "demo.tracks.conflict.3"},
        // A dangling link counts as taken and is not followed; a planted file is not overwritten.
        {"planted names skipped",
         [&] {
             plantLink(dir.file("out/made"), base + ".4");
             plantFile(base + ".5", "planted", 0600);
         },
         "sixth", "demo.tracks.conflict.6"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.plant();
        std::string written = "left over";
        std::string error;
        ASSERT_TRUE(writeNewFile(base, s.bytes, written, error)) << error;
        EXPECT_EQ(written, dir.file("d/" + s.written));
        EXPECT_EQ(modeOf(written), "0644");
    }
    EXPECT_EQ(readFile(base), "first");
    EXPECT_EQ(readFile(base + ".2"), "second");
    EXPECT_EQ(readFile(base + ".3"), "third");
    EXPECT_EQ(readFile(base + ".5"), "planted");
    EXPECT_EQ(readFile(base + ".6"), "sixth");
    EXPECT_EQ(
        listing(dir.path(), {"d", "out"}),
        "d/demo.tracks.conflict d/demo.tracks.conflict.2 d/demo.tracks.conflict.3 d/demo.tracks.conflict.4 "
        "d/demo.tracks.conflict.5 d/demo.tracks.conflict.6");

    std::string written = "left over";
    std::string error;
    EXPECT_FALSE(writeNewFile(dir.file("d/none/x"), "y", written, error));
    EXPECT_EQ(written, "");
    EXPECT_EQ(error, "cannot write " + dir.file("d/none/x") + ": No such file or directory");
}

// A full disk: a payload far smaller than any buffer over an existing file must fail, keep the old
// bytes and leave no temporary file; a numbered copy fails as cleanly.
TEST_F(FileWriter, AFullDiskKeepsTheOldFileAndLeavesNothing) {
    TempDir dir;
    const std::string m = dir.file("m");
    ASSERT_EQ(mkdir(m.c_str(), 0755), 0);
    const std::string old(1000, 'o');
    const std::string result = runForked([&] {
        std::string why;
        if (!mountPrivateTmpfs(m, 64 * 1024, why)) {
            return "SKIP " + why;
        }
        writeFile(m + "/demo.tracks", old);
        const int fill = open((m + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string chunk(4096, 'f');
        while (write(fill, chunk.data(), chunk.size()) > 0) {
        }
        const int full = errno;
        close(fill);
        if (full != ENOSPC) {
            return std::string("the tmpfs did not fill: ") + std::strerror(full);
        }
        std::string log;
        std::string error;
        log += writeFileAtomically(m + "/demo.tracks", std::string(100, 'n'), error) ? "written\n"
                                                                                     : error + "\n";
        log += readFile(m + "/demo.tracks") == old ? "old bytes kept\n" : "old bytes lost\n";
        std::string written = "left over";
        log += writeNewFile(m + "/demo.tracks.recovery", std::string(100, 'n'), written, error)
                   ? "copy written\n"
                   : error + " [" + written + "]\n";
        return log + listing(m, {"."});
    });
    if (result.compare(0, 5, "SKIP ") == 0) {
        GTEST_SKIP() << result.substr(5);
    }
    EXPECT_EQ(result, "cannot write " + m +
                          "/demo.tracks: No space left on device\nold bytes kept\ncannot write " + m +
                          "/demo.tracks.recovery: No space left on device []\n./demo.tracks ./filler");
}

// What the writer must do when the disk fails it at each step after the data is written, or when
// someone plants a file or a link at the very name it is about to create: report the failure with
// the system's reason, keep the old file as it was and leave no temporary file; or, for the planted
// name, take another one and leave what was planted untouched. Numbered copies go through the same
// temporary file (their rename never replaces anything, and is not a plain rename).
TEST_F(FileWriter, AFailingSyncCloseOrRenameOrAPlantedTemporaryNameLeaveTheOldFileAndNothingElse) {
    const struct {
        const char* what;
        Fault fault;
        bool ok;       // the write succeeds all the same
        bool copyToo;  // writeNewFile meets the fault as well
    } rows[] = {
        {"the sync fails", Fault::FSYNC, false, true},
        {"the close fails", Fault::CLOSE, false, true},
        {"the rename fails", Fault::RENAME, false, false},
        {"a file planted at the temporary name", Fault::PLANT_FILE, true, true},
        {"a link planted at the temporary name", Fault::PLANT_LINK, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string d = dir.file("d");
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        plantFile(d + "/a", "old", 0640);
        plantFile(dir.file("outside"), "outside", 0600);
        g_plantTarget = dir.file("outside");
        g_planted.clear();

        g_fault = row.fault;
        std::string error;
        const bool written = writeFileAtomically(d + "/a", NEW, error);
        const bool struck = g_fault == Fault::NONE;
        g_fault = Fault::NONE;
        ASSERT_TRUE(struck) << "the writer never made that call on its temporary file";
        EXPECT_EQ(written, row.ok) << error;
        EXPECT_EQ(readFile(d + "/a"), row.ok ? NEW : "old");
        EXPECT_EQ(modeOf(d + "/a"), "0640");
        std::vector<std::string> entries = {"d/a"};
        if (row.ok) {
            ASSERT_FALSE(g_planted.empty());
            EXPECT_EQ(linkOf(g_planted), row.fault == Fault::PLANT_LINK ? dir.file("outside") : "");
            EXPECT_EQ(readFile(g_planted), row.fault == Fault::PLANT_LINK ? "outside" : "planted");
            entries.push_back("d/" + g_planted.substr(d.size() + 1));
        } else {
            EXPECT_EQ(error, "cannot write " + d + "/a: Input/output error");
        }
        EXPECT_EQ(readFile(dir.file("outside")), "outside");
        EXPECT_EQ(listing(dir.path(), {"d"}), sortedNames(entries));

        if (!row.copyToo) {
            continue;
        }
        if (!g_planted.empty()) {
            unlink(g_planted.c_str());
            g_planted.clear();
        }
        g_fault = row.fault;
        std::string copy = "left over";
        const bool copied = writeNewFile(d + "/a.conflict", NEW, copy, error);
        g_fault = Fault::NONE;
        EXPECT_EQ(copied, row.ok) << error;
        if (row.ok) {
            EXPECT_EQ(copy, d + "/a.conflict");
            EXPECT_EQ(readFile(copy), NEW);
            EXPECT_EQ(listing(dir.path(), {"d"}),
                      sortedNames({"d/a", "d/a.conflict", "d/" + g_planted.substr(d.size() + 1)}));
        } else {
            EXPECT_EQ(copy, "");
            EXPECT_EQ(error, "cannot write " + d + "/a.conflict: Input/output error");
            EXPECT_EQ(listing(dir.path(), {"d"}), "d/a");
        }
    }
}

} // namespace
