#include "file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string sizeLimit(size_t maxBytes) {
    return maxBytes % MIB == 0 ? std::to_string(maxBytes / MIB) + " MiB" : std::to_string(maxBytes) + " bytes";
}

} // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t maxBytes, bool* absent) {
    bytes.clear();
    error.clear();
    if (absent != nullptr) {
        *absent = false;
    }
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer; the
    // type check below refuses it. On a regular file the flag changes nothing.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (absent != nullptr) {
            *absent = errno == ENOENT;
        }
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "larger than " + sizeLimit(maxBytes);
        close(fd);
        return false;
    }
    // The size is a hint only: a file growing while it is read still stops one byte past the limit.
    bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const size_t want = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
        const ssize_t n = read(fd, chunk, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
        if (bytes.size() > maxBytes) {
            error = "larger than " + sizeLimit(maxBytes);
            break;
        }
    }
    close(fd);
    if (!error.empty()) {
        bytes.clear();
        return false;
    }
    return true;
}
