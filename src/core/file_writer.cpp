#include "file_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a write at path replaces: a link's target (relative targets from the link's folder).
std::string finalTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n < 0) {
            return at;
        }
        target[n] = '\0';
        const size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? std::string(target) : at.substr(0, slash + 1) + target;
    }
    return at;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string target = finalTarget(path);
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && access(target.c_str(), W_OK) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the name new and exclusively: a planted link or folder of that name is never used.
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    mode_t mode = 0666;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
    int why = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(why);
    }
    return ok;
}

bool writeNewFile(const std::string& base, const std::string& bytes, std::string& written, std::string& error) {
    for (int n = 1; n < 10000; n++) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        struct stat st;
        if (lstat(name.c_str(), &st) == 0 || errno != ENOENT) {
            continue;
        }
        // Written under a temporary name, then linked to the free name: link fails rather than
        // replace a file that appeared meanwhile.
        std::string temporary = name + ".XXXXXX";
        const int fd = mkstemp(&temporary[0]);
        if (fd < 0) {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return false;
        }
        const mode_t mask = umask(0);
        umask(mask);
        bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
        int why = ok ? 0 : errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            why = errno;
        }
        if (ok && link(temporary.c_str(), name.c_str()) != 0) {
            why = errno;
            unlink(temporary.c_str());
            if (why == EEXIST) {
                continue;
            }
            error = "cannot write " + name + ": " + std::strerror(why);
            return false;
        }
        unlink(temporary.c_str());
        if (!ok) {
            error = "cannot write " + name + ": " + std::strerror(why);
            return false;
        }
        written = name;
        return true;
    }
    error = "cannot write " + base + ": too many numbered copies";
    return false;
}
