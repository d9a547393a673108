// Tells which files in a few folders changed since the last look: written and closed, moved in
// (an editor's save through a temporary file and a rename), deleted or moved away. Linux inotify,
// polled without blocking; it reads no file itself. One thread.
#pragma once

#include <map>
#include <string>
#include <vector>

class FileWatcher {
  public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches the files directly in dir (not below it); false with the system's reason.
    bool watchFolder(const std::string& dir, std::string& error);
    // The paths ("dir/name", dir as given) that changed since the last call, each once, in order
    // of their first change; empty when nothing did.
    std::vector<std::string> poll();

  private:
    int fd;
    std::map<int, std::string> folders; // watch descriptor -> folder as given
};
