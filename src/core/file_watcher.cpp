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

void addOnce(std::vector<std::string>& paths, const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
    }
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
            if (std::find(folder.names.begin(), folder.names.end(), dir) == folder.names.end()) {
                folder.names.push_back(dir);
            }
            return true;
        }
    }
    Folder folder{st.st_dev, st.st_ino, {dir}, -1, {}};
    if (fd >= 0) {
        // Only completed writes count: a file seen after IN_MODIFY may still be half written.
        folder.watch =
            inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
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
    return true;
}

bool FileWatcher::isPolling() const {
    return fd < 0 || std::any_of(folders.begin(), folders.end(), [](const Folder& f) { return f.watch < 0; });
}

void FileWatcher::lookAgain(std::vector<std::string>& changed) {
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
                addOnce(changed, dir + "/" + name);
            }
        }
    }
}

std::vector<std::string> FileWatcher::poll() {
    std::vector<std::string> changed;
    if (fd >= 0) {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break; // EAGAIN: nothing more for now
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const auto folder = std::find_if(folders.begin(), folders.end(),
                                                 [&](const Folder& f) { return f.watch == event->wd; });
                if (folder == folders.end() || event->len == 0) {
                    continue;
                }
                for (const std::string& dir : folder->names) {
                    addOnce(changed, dir + "/" + event->name);
                }
            }
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (isPolling() && now >= nextLook) {
        nextLook = now + LOOK_INTERVAL;
        lookAgain(changed);
    }
    return changed;
}
