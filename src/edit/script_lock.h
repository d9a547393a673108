// One edit session per script: a lock file beside the script (".NAME.lock", or under the user's
// state folder when the script's folder takes no new file), held with flock for as long as the
// session runs and naming its process. A second session is refused with that process's id; the
// kernel lets go of a lock whose process ended however it ended, and the next session takes it over
// with a line saying so. Main thread.
#pragma once

#include <memory>
#include <string>

class ScriptLock {
  public:
    // Takes the script's lock for this process. Null, with problem set, when another running velkra
    // holds it; note gets a line to show when a lock was taken over or none could be made.
    static std::unique_ptr<ScriptLock> take(const std::string& script, std::string& problem, std::string& note);
    ~ScriptLock(); // the lock file goes
    ScriptLock(const ScriptLock&) = delete;
    ScriptLock& operator=(const ScriptLock&) = delete;

    const std::string& path() const { return file; } // "" when no lock file could be made

  private:
    ScriptLock(std::string file, int fd) : file(std::move(file)), fd(fd) {}
    std::string file;
    int fd;
};
