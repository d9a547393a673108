#include "file_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds LOOK_INTERVAL{1};

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// A new entry that is whole as soon as it is there: a link, a hard link to a written file, a
// folder. A new plain file is still being written; its close is reported instead.
bool completeAtOnce(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1);
}

// The entries directly in dir as they are now; false when the folder cannot be read.
template <typename Stamp> bool lookInto(const std::string& dir, std::map<std::string, Stamp>& files) {
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return false;
    }
    files.clear();
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name == "." || name == ".." ||
            fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone between the listing and the look: absent
        }
        files[name] = Stamp{st.st_ino, static_cast<mode_t>(st.st_mode & S_IFMT), st.st_size, st.st_mtim};
    }
    closedir(folder);
    return true;
}

template <typename Stamp> bool sameStamp(const Stamp& a, const Stamp& b) {
    if (a.inode != b.inode || a.type != b.type) {
        return false;
    }
    // A folder's time and size follow its entries, which inotify does not report as its change.
    return a.type == S_IFDIR || (a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
                                 a.modified.tv_nsec == b.modified.tv_nsec);
}

} // namespace

FileWatcher::FileWatcher() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd < 0) {
        fallBack(errno, true);
    }
}

FileWatcher::~FileWatcher() {
    if (fd >= 0) {
        close(fd);
    }
}

void FileWatcher::fallBack(int why, bool atInit) {
    if (!note.empty()) {
        return;
    }
    std::string cause;
    if (atInit && why == EMFILE) {
        // inotify_init1 says EMFILE both for the user's inotify instances and for the process's
        // own open files: a plain open tells which one ran out.
        const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool filesOut = probe < 0 && errno == EMFILE;
        if (probe >= 0) {
            close(probe);
        }
        cause = filesOut ? "open files at their limit (raise ulimit -n)"
                         : "inotify instances at their limit (raise fs.inotify.max_user_instances)";
    } else if (atInit && why == ENFILE) {
        cause = "the system's open files at their limit (raise fs.file-max)";
    } else if (!atInit && why == ENOSPC) {
        cause = "inotify watches at their limit (raise fs.inotify.max_user_watches)";
    } else {
        cause = std::string("inotify unavailable (") + std::strerror(why) + ")";
    }
    note = cause + ": files are checked for changes once a second";
}

bool FileWatcher::watchFolder(const std::string& dir, std::string& error) {
    return attach(dir, error);
}

bool FileWatcher::attach(const std::string& dir, std::string& error) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    for (Folder& folder : folders) {
        if (folder.device == st.st_dev && folder.inode == st.st_ino) {
            addOnce(folder.names, dir);
            return true;
        }
    }
    Folder folder{st.st_dev, st.st_ino, {dir}, -1, {}, false};
    if (fd >= 0) {
        // Only completed writes count: a file seen after IN_MODIFY may still be half written. The
        // folder's own end (removed, moved away, its file system gone) has the name looked up again.
        folder.watch = inotify_add_watch(fd, dir.c_str(),
                                         IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                             IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (folder.watch < 0 && errno != ENOSPC && errno != ENOMEM) {
            error = std::strerror(errno); // the folder's own fault, not a limit's
            return false;
        }
        if (folder.watch < 0) {
            fallBack(errno, false);
        }
    }
    if (folder.watch < 0) {
        if (!lookInto(dir, folder.files)) {
            error = std::strerror(errno);
            return false;
        }
        nextLook = std::chrono::steady_clock::now() + LOOK_INTERVAL;
    }
    folders.push_back(std::move(folder));
    indexWatches();
    return true;
}

void FileWatcher::indexWatches() {
    byWatch.clear();
    for (size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].watch >= 0) {
            byWatch[folders[i].watch] = i;
        }
    }
}

void FileWatcher::addPath(Changes& changes, const std::string& path) {
    if (reported.insert(path).second) {
        changes.paths.push_back(path);
    }
}

bool FileWatcher::isPolling() const {
    return fd < 0 || std::any_of(folders.begin(), folders.end(), [](const Folder& f) { return f.watch < 0; });
}

void FileWatcher::lookAgain(Changes& changes) {
    for (Folder& folder : folders) {
        if (folder.watch >= 0) {
            continue;
        }
        std::map<std::string, Stamp> now;
        if (!lookInto(folder.names.front(), now)) {
            continue; // unreadable for now: what it held counts as unchanged
        }
        std::vector<std::string> names;
        auto before = folder.files.begin();
        auto after = now.begin();
        while (before != folder.files.end() || after != now.end()) {
            if (after == now.end() || (before != folder.files.end() && before->first < after->first)) {
                names.push_back(before++->first); // gone
            } else if (before == folder.files.end() || after->first < before->first) {
                names.push_back(after++->first); // new
            } else {
                if (!sameStamp(before->second, after->second)) {
                    names.push_back(after->first);
                }
                ++before;
                ++after;
            }
        }
        folder.files = std::move(now);
        for (const std::string& dir : folder.names) {
            for (const std::string& name : names) {
                addPath(changes, dir + "/" + name);
            }
        }
    }
}

void FileWatcher::readEvents(Changes& changes) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return; // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were dropped, a folder's own end perhaps among them.
                for (const Folder& folder : folders) {
                    for (size_t i = 0; folder.watch >= 0 && i < folder.names.size(); ++i) {
                        addOnce(changes.rescan, folder.names[i]);
                    }
                }
                checkSoon = true;
                continue;
            }
            const auto found = byWatch.find(event->wd);
            if (found == byWatch.end()) {
                continue; // a watch already let go
            }
            Folder& folder = folders[found->second];
            if ((event->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                folder.gone = true;
                checkSoon = true;
                continue;
            }
            if ((event->mask & IN_MOVE_SELF) != 0) {
                checkSoon = true; // which of its names still lead to it
                continue;
            }
            if (event->len == 0 || ((event->mask & IN_CREATE) != 0 && (event->mask & IN_ISDIR) == 0 &&
                                    !completeAtOnce(folder.names.front() + "/" + event->name))) {
                continue;
            }
            for (const std::string& dir : folder.names) {
                addPath(changes, dir + "/" + event->name);
            }
        }
    }
}

void FileWatcher::checkNames(Changes& changes) {
    std::vector<std::string> detached;
    for (size_t i = 0; i < folders.size();) {
        Folder& folder = folders[i];
        for (auto name = folder.names.begin(); name != folder.names.end();) {
            struct stat st;
            if (!folder.gone && stat(name->c_str(), &st) == 0 && st.st_dev == folder.device &&
                st.st_ino == folder.inode) {
                ++name;
            } else {
                detached.push_back(*name);
                name = folder.names.erase(name);
            }
        }
        if (folder.names.empty()) {
            if (folder.watch >= 0) {
                inotify_rm_watch(fd, folder.watch); // a moved folder would still be watched
            }
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    indexWatches();
    for (const std::string& name : detached) {
        addOnce(changes.stopped, name);
        addOnce(changes.rescan, name);
        addOnce(missing, name);
    }
    std::vector<std::string> still;
    for (const std::string& name : missing) {
        std::string error;
        if (attach(name, error)) {
            addOnce(changes.resumed, name);
            addOnce(changes.rescan, name);
        } else {
            still.push_back(name);
        }
    }
    missing = std::move(still);
}

FileWatcher::Changes FileWatcher::poll() {
    Changes changes;
    reported.clear();
    if (fd >= 0) {
        readEvents(changes);
    }
    // Names are looked up once a second, or at once when inotify told of a folder's end: a folder
    // replaced under its name, or made again, gives inotify nothing to say.
    const auto now = std::chrono::steady_clock::now();
    const bool due = now >= nextLook;
    if (checkSoon || due) {
        checkSoon = false;
        checkNames(changes);
    }
    if (due) {
        nextLook = now + LOOK_INTERVAL;
        lookAgain(changes);
    }
    return changes;
}
