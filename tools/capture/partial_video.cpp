#include "partial_video.h"

#include "file_writer.h"
#include "path_names.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const FOLDER_PREFIX = ".velkra-capture.";
// The encoder's file in the private folder. ffmpeg is told the container, so the name need not
// say it; a short fixed name keeps any final name within a file name's 255 bytes.
const char* const FILE_NAME = "video";

// The process id in the name of a capture's private folder, or 0 for any other name.
long folderOwner(const std::string& name) {
    const size_t prefix = std::strlen(FOLDER_PREFIX);
    if (name.compare(0, prefix, FOLDER_PREFIX) != 0) {
        return 0;
    }
    const size_t dot = name.find('.', prefix);
    if (dot == std::string::npos || dot == prefix || dot - prefix > 9 || name.size() != dot + 7) {
        return 0;
    }
    long pid = 0;
    for (size_t i = prefix; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

} // namespace

std::string partialVideoFolderTemplate(const std::string& target) {
    return inFolder(folderOf(target), FOLDER_PREFIX + std::to_string(getpid()) + ".XXXXXX");
}

std::vector<std::string> removeStalePartialVideos(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return removed;
    }
    const int at = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const long pid = folderOwner(name);
        struct stat st;
        if (pid <= 0 || pid == getpid() || fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
            continue;
        }
        // A capture that still runs is using its folder.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        const int inside = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inside < 0) {
            continue;
        }
        unlinkat(inside, FILE_NAME, 0);
        close(inside);
        if (unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0) {
            removed.push_back(name);
        }
    }
    closedir(dir);
    std::sort(removed.begin(), removed.end());
    return removed;
}

PartialVideo::~PartialVideo() { discard(); }

bool PartialVideo::create(const std::string& video, std::string& error) {
    discard();
    if (!writeTargetOf(video, target, error)) {
        return false;
    }
    removeStalePartialVideos(folderOf(target));
    std::string name = partialVideoFolderTemplate(target);
    // Made new, private and exclusively ours: no link, file or FIFO anyone planted is ever opened.
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    folder = name;
    path = folder + "/" + FILE_NAME;
    return true;
}

bool PartialVideo::commit(std::string& error) {
    if (folder.empty()) {
        error = "cannot write " + target + ": nothing was encoded";
        return false;
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && chmod(path.c_str(), old.st_mode & 07777) != 0) {
        // a file system without modes: the new file looks as the old one did anyway
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    rmdir(folder.c_str());
    folder.clear();
    path.clear();
    return true;
}

void PartialVideo::discard() {
    if (folder.empty()) {
        return;
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
    folder.clear();
    path.clear();
}
