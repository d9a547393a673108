// Tells which files in a few folders changed since the last look: written and closed, moved in
// (an editor's save through a temporary file and a rename), deleted or moved away. Linux inotify,
// read without blocking; where inotify cannot be had (its per-user limits are low on many desktops)
// a folder's entries are compared once a second instead, by modification time, size and inode, so
// that a rename over a file counts too. It reads no file itself and prints nothing. One thread.
#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class FileWatcher {
  public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches the files directly in dir (not below it), through inotify or, when that cannot be
    // set up, by looking once a second; false with the system's reason only when the folder itself
    // cannot be watched (missing, not a folder, no permission). A folder already watched under
    // another name is not watched twice: each of its changes is reported once under each name.
    bool watchFolder(const std::string& dir, std::string& error);
    // The paths ("dir/name", dir as given) that changed since the last call, each once, in order
    // of their first change (the folders looked at once a second: in the order of their names);
    // empty when nothing did.
    std::vector<std::string> poll();

    // Some folder is looked at once a second instead of through inotify (every folder when inotify
    // could not be set up at all).
    bool isPolling() const;
    // Why inotify could not be used and which limit to raise, one line for the user; empty while
    // inotify serves every folder. Set by the first failure, unchanged by later ones.
    const std::string& fallbackNote() const { return note; }

  private:
    struct Stamp {
        ino_t inode;
        mode_t type;
        off_t size;
        timespec modified;
    };
    struct Folder {
        dev_t device;
        ino_t inode;
        std::vector<std::string> names;     // as given, each once
        int watch = -1;                     // the inotify watch, or -1 when looked at once a second
        std::map<std::string, Stamp> files; // looked-at folders: what the last look found
    };

    void fallBack(int why, bool atInit);
    void lookAgain(std::vector<std::string>& changed);

    int fd;
    std::vector<Folder> folders;
    std::string note;
    std::chrono::steady_clock::time_point nextLook;
};
