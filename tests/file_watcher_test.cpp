// FileWatcher on real folders, with inotify and with each limit that takes inotify away: the user's
// inotify instances and watches (set to zero in a user namespace of the test's own, so nothing
// else on the machine loses a watch) and the process's open files. Every mode must report the same
// changes, each once, also for a folder watched under two names.
#include "file_watcher.h"
#include "forked.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Long enough for a look once a second on a loaded machine, ten times over.
constexpr double DEADLINE_SECONDS = 10.0;

bool setLimit(const char* file, const std::string& value) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    return fd >= 0 && close(fd) == 0 && ok;
}

// What the watcher reports after one change, sorted, root spelled ROOT; names starting with a dot
// (the temporary files of a save, which inotify sees and a later look does not) left out.
std::string reportedAfter(FileWatcher& watcher, const std::string& root,
                          const std::function<void()>& change) {
    change();
    std::vector<std::string> seen;
    waitFor(
        [&] {
            for (const std::string& path : watcher.poll()) {
                const std::string name = path.substr(path.rfind('/') + 1);
                if (name[0] != '.') {
                    seen.push_back("ROOT" + path.substr(root.size()));
                }
            }
            return !seen.empty();
        },
        DEADLINE_SECONDS);
    std::sort(seen.begin(), seen.end());
    std::string text;
    for (const std::string& s : seen) {
        text += (text.empty() ? "" : " ") + s;
    }
    return text.empty() ? "nothing" : text;
}

// Watches root/d twice under its name and once through a link, then changes a file in it.
std::string watchScenario(FileWatcher& watcher, const std::string& root) {
    std::string log = std::string(watcher.isPolling() ? "polls" : "inotify") + "\n";
    for (const std::string& name : {root + "/d", root + "/d", root + "/link"}) {
        std::string error;
        if (!watcher.watchFolder(name, error)) {
            log += "cannot watch " + name + ": " + error + "\n";
        }
    }
    std::string missingError;
    log += watcher.watchFolder(root + "/none", missingError) ? "watches a missing folder\n"
                                                             : "missing: " + missingError + "\n";
    log += std::string(watcher.isPolling() ? "polls" : "inotify") + "\n";
    const std::string a = root + "/d/a";
    log += "new: " + reportedAfter(watcher, root, [&] { writeFile(a, "1234"); }) + "\n";
    // Twice before the next look, written and then renamed over (inotify merges only equal events
    // in a row): still one report.
    log += "written twice: " + reportedAfter(watcher, root, [&] {
               writeFile(a, "12345");
               writeFile(root + "/d/.next", "123456");
               rename((root + "/d/.next").c_str(), a.c_str());
           }) + "\n";
    // A rename over the file with its size and time: only the inode tells it apart.
    log += "renamed over: " +
           reportedAfter(watcher, root,
                         [&] {
                             const std::string next = root + "/d/.next";
                             writeFile(next, "abcdef");
                             struct stat st;
                             stat(a.c_str(), &st);
                             const timespec times[2] = {st.st_atim, st.st_mtim};
                             utimensat(AT_FDCWD, next.c_str(), times, 0);
                             rename(next.c_str(), a.c_str());
                         }) +
           "\n";
    log += "deleted: " + reportedAfter(watcher, root, [&] { unlink(a.c_str()); }) + "\n";
    return log;
}

TEST(FileWatcher, ReportsEachChangeOnceWithInotifyAndWithoutIt) {
    struct Mode {
        const char* name;
        std::function<std::string()> limit; // in the child, before the watcher is made: "" or why it cannot
        bool polls;
        std::string note;
    };
    const std::string ONCE_A_SECOND = ": files are checked for changes once a second";
    const Mode modes[] = {
        {"inotify", [] { return std::string(); }, false, ""},
        {"inotify instances at their limit",
         [] {
             std::string why;
             if (!enterOwnUserNamespace(why)) {
                 return why;
             }
             return setLimit("/proc/sys/user/max_inotify_instances", "0")
                        ? ""
                        : std::string("cannot set the limit");
         },
         true, "inotify instances at their limit (raise fs.inotify.max_user_instances)" + ONCE_A_SECOND},
        {"inotify watches at their limit",
         [] {
             std::string why;
             if (!enterOwnUserNamespace(why)) {
                 return why;
             }
             return setLimit("/proc/sys/user/max_inotify_watches", "0") ? ""
                                                                        : std::string("cannot set the limit");
         },
         true, "inotify watches at their limit (raise fs.inotify.max_user_watches)" + ONCE_A_SECOND},
        {"open files at their limit", [] { return std::string(); }, true,
         "open files at their limit (raise ulimit -n)" + ONCE_A_SECOND},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
        ASSERT_EQ(symlink("d", dir.file("link").c_str()), 0);
        const bool filesLimit = std::string(mode.name) == "open files at their limit";
        const std::string result = runForked([&] {
            const std::string why = mode.limit();
            if (!why.empty()) {
                return "SKIP " + why;
            }
            rlimit saved{};
            if (filesLimit) {
                // The lowest free descriptor is the next one given: a limit there refuses it.
                const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
                close(next);
                getrlimit(RLIMIT_NOFILE, &saved);
                const rlimit low{static_cast<rlim_t>(next), saved.rlim_max};
                setrlimit(RLIMIT_NOFILE, &low);
            }
            FileWatcher watcher;
            if (filesLimit) {
                setrlimit(RLIMIT_NOFILE, &saved); // the looks need a descriptor for each folder
            }
            const std::string log = watchScenario(watcher, dir.path());
            return watcher.fallbackNote() + "\n" + log;
        });
        if (result.compare(0, 5, "SKIP ") == 0) {
            std::printf("[ SKIPPED  ] %s: %s\n", mode.name, result.substr(5).c_str());
            continue;
        }
        const std::string way = mode.polls ? "polls" : "inotify";
        // The instances mode polls from the start; the others only once a folder is added.
        const std::string before =
            std::string(mode.name) == "inotify instances at their limit" || filesLimit ? "polls" : "inotify";
        EXPECT_EQ(result, mode.note + "\n" + before + "\nmissing: No such file or directory\n" + way +
                              "\n"
                              "new: ROOT/d/a ROOT/link/a\n"
                              "written twice: ROOT/d/a ROOT/link/a\n"
                              "renamed over: ROOT/d/a ROOT/link/a\n"
                              "deleted: ROOT/d/a ROOT/link/a\n");
    }
}

} // namespace
