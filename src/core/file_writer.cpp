#include "file_writer.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_LINK_HOPS = 40;         // as the kernel's own limit on a path's links
constexpr unsigned MAX_NEW_COPIES = 9999; // base.9999 is the last name writeNewFile tries

std::string folderPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where a write to path lands: path itself, or the end of the chain of links starting there, which
// need not exist yet (a dangling link). False with why for a loop or an unreadable link.
bool resolveLinks(const std::string& path, std::string& target, int& why) {
    target = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return true;
            }
            why = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        char link[PATH_MAX + 1];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n < 0 || n == static_cast<ssize_t>(sizeof link)) {
            why = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(link, static_cast<size_t>(n));
        // A relative link is relative to the folder that holds it.
        target = next[0] == '/' ? next : folderPrefix(target) + next;
    }
    why = ELOOP;
    return false;
}

// A name nobody can have planted: eight random letters or digits.
std::string randomTag() {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[8] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof random)) {
        const ssize_t n = getrandom(random + got, sizeof random - static_cast<size_t>(got), 0);
        if (n < 0 && errno != EINTR) {
            break; // the clock and the address below still differ between two calls
        }
        got += n > 0 ? n : 0;
    }
    static thread_local unsigned counter = 0;
    unsigned long long mix = static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&counter)) ^
                             static_cast<unsigned long long>(getpid());
    std::string tag;
    for (unsigned char r : random) {
        tag += LETTERS[(r ^ mix) % (sizeof LETTERS - 1)];
        mix >>= 8;
    }
    return tag;
}

// Writes bytes to a temporary file of its own beside finalPath and syncs it; existing (when not
// null) is the file it will replace, whose mode and owner it takes. On success temporary names the
// closed file; on failure nothing is left and why holds the reason.
bool writeTemporary(const std::string& finalPath, const std::string& bytes, const struct stat* existing,
                    int mode, std::string& temporary, int& why, bool& folderRefused) {
    // Hidden and ending in ".part", so that nothing looking for the final file's kind picks it up.
    const std::string folder = folderPrefix(finalPath);
    const std::string name = finalPath.substr(folder.size()).substr(0, 200);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "." + name + "." + randomTag() + ".part";
        // O_EXCL opens only a file this call creates and O_NOFOLLOW never goes through a link, so
        // whatever anyone planted under any name stays as it was. 0666 less the umask (and a default
        // ACL) is what a new file gets from fopen.
        // A private file is never readable by others, not even for the moment before its mode is set.
        const mode_t created = static_cast<mode_t>(existing != nullptr ? existing->st_mode & 0666
                                                   : mode >= 0          ? mode & 0666
                                                                        : 0666);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        why = errno;
        folderRefused = why == EACCES || why == EPERM || why == EROFS;
        return false;
    }
    why = 0;
    folderRefused = false;
    if (existing == nullptr && mode >= 0 && fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
        // no modes here
    }
    if (existing != nullptr) {
        // The owner first: changing it clears the set-id bits that the mode then puts back. Both
        // are kept where the system allows; a file system without modes or owners (a FAT stick)
        // refuses them, and the saved file then looks as the old one did anyway.
        struct stat mine;
        if (fstat(fd, &mine) == 0 && (mine.st_uid != existing->st_uid || mine.st_gid != existing->st_gid)) {
            if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
                // not the owner's to give: the saver's own file then
            }
        }
        if (fchmod(fd, existing->st_mode & 07777) != 0) {
            // no modes here
        }
    }
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before it takes the final name: after a crash the name then holds either the old
    // bytes or all of the new ones, never a file the rename reached before its data did. A full
    // or failing disk may also first show here, or at the close.
    if (why == 0 && fsync(fd) != 0) {
        why = errno;
    }
    if (close(fd) != 0 && why == 0) {
        why = errno;
    }
    if (why != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Why a write failed, naming the folder when it is the folder that refused a new file: the file
// itself may well be writable, and the user must know which permission to look at.
std::string failure(const std::string& file, int why, bool folderRefused) {
    if (!folderRefused) {
        return "cannot write " + file + ": " + std::strerror(why);
    }
    std::string folder = folderPrefix(file);
    folder = folder.empty() ? "." : folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1);
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    return "cannot write " + file + ": its folder " + folder + " takes no new files (" + std::strerror(why) + ")";
}

} // namespace

namespace {

// The file a write to path replaces (path, or the end of the links there) and its state before;
// false with the message when writeFileAtomically must refuse it.
bool findTarget(const std::string& path, std::string& target, struct stat& old, bool& exists, std::string& error) {
    int why = 0;
    if (!resolveLinks(path, target, why)) {
        error = "cannot write " + path + ": " + std::strerror(why);
        return false;
    }
    exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = "cannot write " + target + ": " +
                (S_ISDIR(old.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return false;
    }
    // The rename needs only the folder's permission: without this check a file the user may not
    // write would be replaced all the same.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno != ENOENT) {
            error = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        }
        exists = false; // gone meanwhile: a new file
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    std::string target;
    struct stat old;
    bool exists = false;
    if (!findTarget(path, target, old, exists, error)) {
        return false;
    }
    std::string temporary;
    int why = 0;
    bool folderRefused = false;
    if (!writeTemporary(target, bytes, exists ? &old : nullptr, -1, temporary, why, folderRefused)) {
        error = failure(target, why, folderRefused);
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        why = errno;
        unlink(temporary.c_str());
        error = "cannot write " + target + ": " + std::strerror(why);
        return false;
    }
    return true;
}

bool writeTargetOf(const std::string& path, std::string& target, std::string& error) {
    struct stat old;
    bool exists = false;
    return findTarget(path, target, old, exists, error);
}

bool checkWritable(const std::string& path, std::string& error) {
    std::string target;
    if (!writeTargetOf(path, target, error)) {
        return false;
    }
    // An empty temporary file made and removed again: the folder takes new files, as the write
    // will need, and the file at path is not touched.
    std::string temporary;
    int why = 0;
    bool folderRefused = false;
    if (!writeTemporary(target, "", nullptr, -1, temporary, why, folderRefused)) {
        error = failure(target, why, folderRefused);
        return false;
    }
    unlink(temporary.c_str());
    return true;
}

bool writeNewFile(const std::string& base, const std::string& bytes, std::string& written, std::string& error,
                  int mode) {
    written.clear();
    std::string temporary;
    int why = 0;
    bool folderRefused = false;
    if (!writeTemporary(base, bytes, nullptr, mode, temporary, why, folderRefused)) {
        error = failure(base, why, folderRefused);
        return false;
    }
    why = EEXIST; // when every name is taken
    for (unsigned n = 1; n <= MAX_NEW_COPIES; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        // Either call takes the name only if nothing has it, in one step, so a file created there
        // between a look and the write is never overwritten.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            written = name;
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without that rename: a hard link refuses an existing name as well.
            if (link(temporary.c_str(), name.c_str()) == 0) {
                unlink(temporary.c_str());
                written = name;
                return true;
            }
        }
        if (errno != EEXIST) {
            why = errno;
            break;
        }
    }
    unlink(temporary.c_str());
    error = "cannot write " + base + ": " + std::strerror(why);
    return false;
}
