/*
 * Runs a function in a forked copy of the process and carries its string back through a pipe,
 * replacing it with a description when the child times out, dies or exits with an error. The
 * remaining functions change the process that calls them and undo nothing, so they are meant to be
 * called inside such a body. Each reports failure as false with the reason in why, which the body
 * can return as its result. Mount first and drop to nobody afterwards, because mounting needs the
 * privileges that the drop gives away.
 */
#include "forked.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The text goes out in a single write, as the kernel requires for uid_map and gid_map, and a short
// write counts as failure. close stands first in the return so that it runs even then.
bool writeProcFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

} // namespace

std::string runForked(const std::function<std::string()>& body, double timeoutSeconds) {
    int channel[2];
    // Close-on-exec keeps programs started by body from holding the write end open, which would
    // delay the end-of-file the parent waits for.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    }
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::string("cannot fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        close(channel[0]);
        const std::string result = body();
        // A pipe may take only part of a long result per write, so the loop goes on from the bytes
        // already done.
        for (size_t done = 0; done < result.size();) {
            const ssize_t n = write(channel[1], result.data() + done, result.size() - done);
            if (n <= 0) {
                _exit(3);
            }
            done += static_cast<size_t>(n);
        }
        _exit(0); // no exit handlers: they belong to the parent
    }
    // While the parent held its own write end, read would never report end-of-file.
    close(channel[1]);
    std::string result;
    bool timedOut = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t n = read(channel[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.append(chunk, static_cast<size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the status, since the SIGKILL sent above would otherwise be reported as signal
    // 9.
    if (timedOut) {
        return "child timed out";
    }
    if (WIFSIGNALED(status)) {
        return "child ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return "child exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

bool enterOwnUserNamespace(std::string& why) {
    // Read before unshare: in the new namespace both ids show as the overflow id until they are
    // mapped.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) {
        why = std::string("cannot make a user namespace: ") + std::strerror(errno);
        return false;
    }
    // An unprivileged process must deny setgroups before it may write gid_map. For user 1000 the
    // uid line is "0 1000 1": id 0 inside is 1000 outside, for a range of one id.
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        why = std::string("cannot map the user namespace: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool mountPrivateTmpfs(const std::string& folder, size_t sizeBytes, std::string& why) {
    if (unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace of its own may mount all the same.
        const int first = errno;
        if (first != EPERM) {
            why = std::string("cannot make a mount namespace: ") + std::strerror(first);
            return false;
        }
        if (!enterOwnUserNamespace(why)) {
            return false;
        }
        if (unshare(CLONE_NEWNS) != 0) {
            why = std::string("cannot make a mount namespace: ") + std::strerror(errno);
            return false;
        }
    }
    // Nothing mounted here may reach the namespace this process came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    const std::string options = "size=" + std::to_string(sizeBytes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool becomeNobody(std::string& why) {
    const gid_t groups[] = {NOBODY_ID};
    // The user goes last, because changing groups and group id needs the root rights that setuid
    // gives up.
    if (setgroups(1, groups) != 0 || setgid(NOBODY_ID) != 0 || setuid(NOBODY_ID) != 0) {
        why = std::string("cannot become nobody: ") + std::strerror(errno);
        return false;
    }
    return true;
}
