#include "script_lock.h"

#include "path_names.h"
#include "state_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file can be removed by the session that held it between our open and our flock; then the
// lock we hold is on a file nobody else will see, and we open the name again.
constexpr int REOPEN_TRIES = 10;

std::string holderOf(int fd) {
    char text[64] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string pid = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
    pid = pid.substr(0, pid.find_first_not_of("0123456789"));
    return pid;
}

} // namespace

std::unique_ptr<ScriptLock> ScriptLock::take(const std::string& script, std::string& problem, std::string& note) {
    problem.clear();
    note.clear();
    const std::string beside = inFolder(folderOf(script), "." + fileNameOf(script) + ".lock");
    std::string file = beside;
    for (int attempt = 0; attempt < REOPEN_TRIES; ++attempt) {
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // The folder takes no new file: the lock goes where the recovery copies then go.
            const std::string why = std::strerror(errno);
            const std::string state = userStateFolder();
            std::string stateError;
            if (file == beside && makeUserStateFolder(state, stateError)) {
                file = state + "/" + stateNameFor(script) + ".lock";
                continue;
            }
            note = "cannot make the lock " + file + " (" + why + "): a second velkra --edit of " + script +
                   " would not be noticed";
            return std::unique_ptr<ScriptLock>(new ScriptLock("", -1));
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            const std::string holder = holderOf(fd);
            close(fd);
            if (why == EWOULDBLOCK) {
                problem = script + " is being edited by another velkra" +
                          (holder.empty() ? "" : " (process " + holder + ")") +
                          ": save and close that one first, or edit a copy";
                return nullptr;
            }
            note = "cannot lock " + file + " (" + std::strerror(why) + "): a second velkra --edit of " + script +
                   " would not be noticed";
            return std::unique_ptr<ScriptLock>(new ScriptLock("", -1));
        }
        struct stat held, named;
        if (fstat(fd, &held) != 0 || stat(file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        const std::string before = holderOf(fd);
        if (!before.empty()) {
            note = "took over the lock of " + script + " from process " + before + ", which no longer runs";
        }
        const std::string mine = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size())) {
            // The lock holds without its text; a second session is still refused, only unnamed.
        }
        return std::unique_ptr<ScriptLock>(new ScriptLock(file, fd));
    }
    problem = "cannot take the lock " + file + " of " + script;
    return nullptr;
}

ScriptLock::~ScriptLock() {
    if (fd >= 0) {
        // Removed while still held, so that no one takes the name's old file meanwhile.
        unlink(file.c_str());
        close(fd);
    }
}
