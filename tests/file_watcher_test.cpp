// FileWatcher on real folders, with inotify and with each limit that takes inotify away: the user's
// inotify instances and watches (set to zero in a user namespace of the test's own, so nothing
// else on the machine loses a watch) and the process's open files. Every mode must report the same
// changes, each once, also for a folder watched under two names. Then a table, with inotify and
// looking once a second: more events than inotify's queue holds, a folder removed or moved away and
// made again, a link replaced, a hard link made.
#include "file_watcher.h"
#include "forked.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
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
            for (const std::string& path : watcher.poll().paths) {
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
    // Rewritten in place with the same size within the same second: only the nanoseconds tell.
    log += "same size, same second: " +
           reportedAfter(watcher, root,
                         [&] {
                             struct stat st;
                             stat(a.c_str(), &st);
                             writeFile(a, "ghijkl");
                             timespec times[2] = {st.st_atim, st.st_mtim};
                             times[1].tv_nsec = st.st_mtim.tv_nsec == 500000000 ? 400000000 : 500000000;
                             utimensat(AT_FDCWD, a.c_str(), times, 0);
                         }) +
           "\n";
    // Rewritten in place with another size and its time put back: only the size tells.
    log += "time put back: " +
           reportedAfter(watcher, root,
                         [&] {
                             struct stat st;
                             stat(a.c_str(), &st);
                             writeFile(a, "mn");
                             const timespec times[2] = {st.st_atim, st.st_mtim};
                             utimensat(AT_FDCWD, a.c_str(), times, 0);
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
                              "same size, same second: ROOT/d/a ROOT/link/a\n"
                              "time put back: ROOT/d/a ROOT/link/a\n"
                              "deleted: ROOT/d/a ROOT/link/a\n");
    }
}

} // namespace

namespace {

// A watcher that looks once a second from the start: inotify refused by an open-files limit at
// the next free descriptor, lifted again at once.
std::unique_ptr<FileWatcher> makeWatcher(bool polls) {
    rlimit saved{};
    if (polls) {
        const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(next);
        getrlimit(RLIMIT_NOFILE, &saved);
        const rlimit low{static_cast<rlim_t>(next), saved.rlim_max};
        setrlimit(RLIMIT_NOFILE, &low);
    }
    auto watcher = std::make_unique<FileWatcher>();
    if (polls) {
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    return watcher;
}

void addTo(std::vector<std::string>& seen, const std::vector<std::string>& items, const std::string& root) {
    for (const std::string& item : items) {
        const std::string text = "ROOT" + item.substr(root.size());
        if (item.substr(item.rfind('/') + 1)[0] != '.' && // a save's or a burst's hidden files
            std::find(seen.begin(), seen.end(), text) == seen.end()) {
            seen.push_back(text);
        }
    }
}

std::string joined(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items) {
        text += " " + item;
    }
    return text;
}

// What the polls say from now until they have said `expected` (or the deadline passed), in one
// line: the changed paths, the folders to check again, those stopped and resumed, those missing.
std::string reportsUntil(FileWatcher& watcher, const std::string& root, const std::string& expected) {
    std::vector<std::string> paths, rescan, stopped, resumed;
    std::string text;
    waitFor(
        [&] {
            const FileWatcher::Changes changes = watcher.poll();
            addTo(paths, changes.paths, root);
            addTo(rescan, changes.rescan, root);
            addTo(stopped, changes.stopped, root);
            addTo(resumed, changes.resumed, root);
            std::vector<std::string> missing;
            addTo(missing, watcher.missingFolders(), root);
            text.clear();
            for (const auto& [name, items] : {std::pair{"changed:", &paths},
                                              {"rescan:", &rescan},
                                              {"stopped:", &stopped},
                                              {"resumed:", &resumed},
                                              {"missing:", &missing}}) {
                if (!items->empty()) {
                    text += (text.empty() ? "" : "; ") + (name + joined(*items));
                }
            }
            return text == expected;
        },
        DEADLINE_SECONDS);
    return text.empty() ? "nothing" : text;
}

// More entries made at once than inotify's queue holds (and for each at least one event).
int overflowingCount() {
    const std::string limit = readFile("/proc/sys/fs/inotify/max_queued_events");
    return limit.empty() ? 20000 : std::stoi(limit) + 1000;
}

void makeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
}

TEST(FileWatcher, FollowsFoldersLinksAndLostEvents) {
    struct Step {
        std::function<void(const std::string& root)> change;
        std::string expected;        // through inotify
        std::string expectedPolling; // looking once a second, when it differs
    };
    struct Case {
        const char* name;
        bool inotifyOnly;
        std::vector<Step> steps;
    };
    const std::string BOTH = "ROOT/d ROOT/link";
    const std::string CHANGED_A = "changed: ROOT/d/a ROOT/link/a";
    const auto path = [](const std::string& root, const char* name) { return root + "/" + name; };
    const Case cases[] = {
        {"events lost in an overflow",
         true,
         {{[&](const std::string& root) {
               for (int i = overflowingCount(); i > 0; --i) {
                   makeFile(root + "/d/.burst" + std::to_string(i));
               }
               writeFile(path(root, "d/demo.tracks"), "scene 2");
           },
           "rescan: " + BOTH, ""},
          {[&](const std::string& root) { writeFile(path(root, "d/a"), "after"); }, CHANGED_A, ""}}},
        {"folder removed, then made again",
         false,
         {{[&](const std::string& root) { std::filesystem::remove_all(path(root, "d")); },
           "changed: ROOT/d/a ROOT/d/demo.tracks ROOT/d/v1.tracks ROOT/d/v2.tracks ROOT/link/a "
           "ROOT/link/demo.tracks ROOT/link/v1.tracks ROOT/link/v2.tracks; rescan: " +
               BOTH + "; stopped: " + BOTH + "; missing: " + BOTH,
           "rescan: " + BOTH + "; stopped: " + BOTH + "; missing: " + BOTH},
          {[&](const std::string& root) { mkdir(path(root, "d").c_str(), 0755); },
           "rescan: " + BOTH + "; resumed: " + BOTH, ""},
          {[&](const std::string& root) { writeFile(path(root, "d/a"), "again"); }, CHANGED_A, ""}}},
        {"folder moved away and another made",
         false,
         {{[&](const std::string& root) {
               rename(path(root, "d").c_str(), path(root, "old").c_str());
               mkdir(path(root, "d").c_str(), 0755);
           },
           "rescan: " + BOTH + "; stopped: " + BOTH + "; resumed: " + BOTH, ""},
          {[&](const std::string& root) {
               writeFile(path(root, "old/b"), "not watched");
               writeFile(path(root, "d/a"), "new");
           },
           CHANGED_A, ""}}},
        {"folder moved away and back",
         false,
         {{[&](const std::string& root) { rename(path(root, "d").c_str(), path(root, "old").c_str()); },
           "rescan: " + BOTH + "; stopped: " + BOTH + "; missing: " + BOTH, ""},
          {[&](const std::string& root) { rename(path(root, "old").c_str(), path(root, "d").c_str()); },
           "rescan: " + BOTH + "; resumed: " + BOTH, ""}}},
        {"link replaced by another link",
         false,
         {{[&](const std::string& root) { unlink(path(root, "d/demo.tracks").c_str()); },
           "changed: ROOT/d/demo.tracks ROOT/link/demo.tracks", ""},
          {[&](const std::string& root) { symlink("v2.tracks", path(root, "d/demo.tracks").c_str()); },
           "changed: ROOT/d/demo.tracks ROOT/link/demo.tracks", ""}}},
        {"hard link made in the folder",
         false,
         {{[&](const std::string& root) { link(path(root, "d/a").c_str(), path(root, "d/b").c_str()); },
           "changed: ROOT/d/b ROOT/link/b", ""}}},
    };
    for (const bool polls : {false, true}) {
        for (const Case& c : cases) {
            if (polls && c.inotifyOnly) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + (polls ? ", looking once a second" : ", inotify"));
            TempDir dir;
            const std::string root = dir.path();
            ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
            ASSERT_EQ(symlink("d", dir.file("link").c_str()), 0);
            writeFile(dir.file("d/a"), "a");
            writeFile(dir.file("d/v1.tracks"), "v1");
            writeFile(dir.file("d/v2.tracks"), "v2");
            ASSERT_EQ(symlink("v1.tracks", dir.file("d/demo.tracks").c_str()), 0);
            const auto watcher = makeWatcher(polls);
            ASSERT_EQ(watcher->isPolling(), polls);
            for (const std::string& name : {dir.file("d"), dir.file("link")}) {
                std::string error;
                ASSERT_TRUE(watcher->watchFolder(name, error)) << error;
            }
            watcher->poll();
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                step.change(root);
                const std::string& expected =
                    polls && !step.expectedPolling.empty() ? step.expectedPolling : step.expected;
                EXPECT_EQ(reportsUntil(*watcher, root, expected), expected) << "step " << i + 1;
            }
        }
    }
}

} // namespace
