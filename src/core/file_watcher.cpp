#include "file_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

FileWatcher::FileWatcher() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatcher::~FileWatcher() {
    if (fd >= 0) {
        close(fd);
    }
}

bool FileWatcher::watchFolder(const std::string& dir, std::string& error) {
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Only completed writes count: a file seen after IN_MODIFY may still be half written.
    const int wd = inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    if (wd < 0) {
        error = std::strerror(errno);
        return false;
    }
    folders[wd] = dir;
    return true;
}

std::vector<std::string> FileWatcher::poll() {
    std::vector<std::string> changed;
    if (fd < 0) {
        return changed;
    }
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders.find(event->wd);
            if (folder == folders.end() || event->len == 0) {
                continue;
            }
            const std::string path = folder->second + "/" + event->name;
            if (std::find(changed.begin(), changed.end(), path) == changed.end()) {
                changed.push_back(path);
            }
        }
    }
    return changed;
}
