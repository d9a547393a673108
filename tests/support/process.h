// Runs a real child process for tests: captures its standard output and error, its exit status or
// the signal that ended it, and kills it when it runs past a time limit.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int exitCode = -1;     // exit status when the process exited normally, else -1
    int signal = 0;        // the signal that ended it, 0 when it exited
    bool timedOut = false; // killed after the time limit
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
};

// argv[0] is the program path; cwd empty means the current folder; env entries are set (value
// empty with a leading '-' in the key, e.g. "-DISPLAY", unsets the variable).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::map<std::string, std::string>& env = {}, double timeoutSeconds = 120.0);

// Standard error without the authoring warnings ("warning: ..." lines), for tests about other
// things that run on data folders lacking track files or uniforms on purpose.
std::string withoutWarnings(const std::string& err);

// Path of a program in the build folder, e.g. buildPath("velkra-tracks").
std::string buildPath(const std::string& name);
// Path of a file in the source tree, e.g. sourcePath("data/music.ogg").
std::string sourcePath(const std::string& name);

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

  private:
    std::string dir;
};

std::string readFile(const std::string& path);                             // whole file, "" when missing
void writeFile(const std::string& path, const std::string& bytes);         // creates or replaces

// Polls done every millisecond until it holds (true) or `seconds` have passed (false).
bool waitFor(const std::function<bool()>& done, double seconds);

// Starts argv in cwd as the leader of a process group of its own (so that the group can be
// signalled without the test) with SIGINT, SIGTERM, SIGHUP and SIGQUIT as an interactive shell
// leaves them, standard input from /dev/null, standard error into errFile, standard output into
// outFile (when given), env's variables set. Wait for it with waitForExit.
pid_t startInOwnGroup(const std::vector<std::string>& argv, const std::string& cwd, const std::string& errFile,
                      const std::map<std::string, std::string>& env = {}, const std::string& outFile = "");
// The process's wait status once it has ended, or -1 (and its group killed) after `seconds`.
int waitForExit(pid_t pid, double seconds);
