/*
 * Starts programs and handles the files and waiting around them. runProcess does a whole run: it
 * forks, collects both output streams until they close or time runs out, and reaps the child.
 * startInOwnGroup only launches, and its pid is meant for waitForExit, which reaps it or kills its
 * group. Both launchers put the child in a process group of its own, so that a kill by negative
 * pid reaches its descendants in that group as well.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <thread>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::map<std::string, std::string>& env, double timeoutSeconds) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        setpgid(0, 0); // own group, so a timeout kills the child's children too
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, 0);
            close(devnull);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& [key, value] : env) {
            // A leading '-' asks for removal: the key "-HOME" unsets HOME and its value is
            // ignored.
            if (!key.empty() && key[0] == '-') {
                unsetenv(key.c_str() + 1);
            } else {
                setenv(key.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        // Searches PATH for a bare name. Exit status 127 then means the program could not be
        // started, and 126 that the folder could not be entered.
        execvp(args[0], args.data());
        _exit(127);
    }
    // With the parent's write ends closed, end-of-file arrives once the last process holding the
    // other copies is gone.
    close(outPipe[1]);
    close(errPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Both pipes are watched together; reading one to its end first could leave the child blocked
    // on the other when that is full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        // Waits for the time left but at most a second per round: 250 ms left waits 250, 5000 left
        // waits 1000.
        int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    // poll skips negative descriptors, so the finished pipe no longer wakes the
                    // loop.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    // Pipes are still open here only when the loop ended early, by timeout or a poll error.
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string buildPath(const std::string& name) { return std::string(VELKRA_BUILD_DIR) + "/" + name; }
std::string sourcePath(const std::string& name) { return std::string(VELKRA_SOURCE_DIR) + "/" + name; }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkra-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so pattern holds the real name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away rights on the folder; without them its entries could not be
    // removed. Errors are ignored because a destructor must not throw.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string withoutWarnings(const std::string& err) {
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // The newline belongs to its line, and a last line without one is handled too: "warning:
        // a\nerror: b" leaves "error: b".
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 9, "warning: ") != 0) {
            kept += err.substr(start, end - start);
        }
        start = end;
    }
    return kept;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so it is checked at least once even when seconds
    // is 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

pid_t startInOwnGroup(const std::vector<std::string>& argv, const std::string& cwd, const std::string& errFile,
                      const std::map<std::string, std::string>& env, const std::string& outFile) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // As from an interactive shell, whatever the test runner inherited: these signals end the
        // program unless it handles them.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            signal(s, SIG_DFL);
        }
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // A blocked signal mask survives exec just as ignored signals do, so it is cleared as
        // well.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = open("/dev/null", O_RDONLY);
        // Opened before chdir, so relative output names refer to the caller's folder and not to
        // cwd.
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Without an outFile the child keeps the inherited standard output, and dup2(1, 1) changes
        // nothing.
        const int out = outFile.empty() ? 1 : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || out < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0 ||
            chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        // No PATH search here: argv[0] must be a path, and a relative one is resolved from cwd.
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and its kin: exit code 3 comes back as
// 768. -1 means that time ran out and the group was killed.
int waitForExit(pid_t pid, double seconds) {
    int status = 0;
    if (waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
        return status;
    }
    kill(-pid, SIGKILL);
    // Collects the killed child, so that no zombie stays behind.
    waitpid(pid, &status, 0);
    return -1;
}
