// Tells which files in a few folders changed since the last look: written and closed, moved in
// (an editor's save through a temporary file and a rename), made as a link, deleted or moved away.
// Linux inotify, read without blocking; where inotify cannot be had (its per-user limits are low on
// many desktops) a folder's entries are compared once a second instead, by modification time (to
// the nanosecond), size and inode, so that a rename over a file counts too. When it cannot tell
// what changed (inotify's queue overflowed, or a folder went away or came back under its name) it
// says so per folder rather than guessing. It reads no file itself and prints nothing. One thread.
#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FileWatcher {
  public:
    // What one poll found. A name in `rescan` stands for every file in that folder, present or
    // gone: the caller checks again whatever it keeps there, as at start. That covers files deleted
    // while events were lost, which a list of the files present could not.
    struct Changes {
        std::vector<std::string> paths;   // "dir/name" (dir as given), each once, in order of first change
        std::vector<std::string> rescan;  // folder names whose every file may have changed
        std::vector<std::string> stopped; // folder names no longer watched: removed, moved away, replaced
        std::vector<std::string> resumed; // folder names watched again: a folder is there again
        bool empty() const { return paths.empty() && rescan.empty() && stopped.empty() && resumed.empty(); }
    };

    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches the files directly in dir (not below it), through inotify or, when that cannot be
    // set up, by looking once a second; false with the system's reason only when the folder itself
    // cannot be watched (missing, not a folder, no permission). A folder already watched under
    // another name is not watched twice: each of its changes is reported once under each name.
    // Once watched, a name is followed: when the folder goes away (or the name comes to mean another
    // folder) the name is in `stopped`, and it is looked for once a second until a folder is there
    // again, then in `resumed`; both times in `rescan` too.
    bool watchFolder(const std::string& dir, std::string& error);
    // What changed since the last call (the folders looked at once a second: in the order of their
    // names); empty when nothing did. The work is constant per event, whatever their number.
    Changes poll();

    // Some folder is looked at once a second instead of through inotify (every folder when inotify
    // could not be set up at all).
    bool isPolling() const;
    // Why inotify could not be used and which limit to raise, one line for the user; empty while
    // inotify serves every folder. Set by the first failure, unchanged by later ones.
    const std::string& fallbackNote() const { return note; }
    // The names in `stopped` that have no folder again yet, in the order they went.
    const std::vector<std::string>& missingFolders() const { return missing; }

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
        bool gone = false;                  // inotify said the watch ended: the folder is let go
    };

    bool attach(const std::string& dir, std::string& error);
    void fallBack(int why, bool atInit);
    void readEvents(Changes& changes);
    void checkNames(Changes& changes);
    void lookAgain(Changes& changes);
    void indexWatches();
    void addPath(Changes& changes, const std::string& path);

    int fd;
    std::vector<Folder> folders;
    std::unordered_map<int, size_t> byWatch; // inotify watch -> its folder's index
    std::vector<std::string> missing;
    std::unordered_set<std::string> reported; // the paths of the poll under way
    std::string note;
    std::chrono::steady_clock::time_point nextLook;
    bool checkSoon = false; // a watch ended or events were lost: the names are checked this poll
};
