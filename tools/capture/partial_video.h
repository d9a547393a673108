// A capture's video while the encoder writes it: a private folder made new for this run (mkdtemp,
// mode 0700, hidden) beside the final file, holding the one file the encoder writes, so that
// nothing planted under any name is opened, followed or shared with another capture; the finished
// file then takes the final name in one rename. It neither starts nor watches the encoder. One
// thread.
#pragma once

#include <string>
#include <vector>

class PartialVideo {
  public:
    PartialVideo() = default;
    ~PartialVideo(); // discard, unless committed
    PartialVideo(const PartialVideo&) = delete;
    PartialVideo& operator=(const PartialVideo&) = delete;

    // Makes the folder beside the file that video names (through a link there, to the file it leads
    // to, as the atomic writer does), after removing the folders that killed captures left there.
    // False with "cannot write <file>: <reason>".
    bool create(const std::string& video, std::string& error);
    // The file the encoder is to write, inside the private folder.
    const std::string& getPath() const { return path; }
    // The finished file takes the final name (an older file's mode kept) and the folder goes; false
    // with "cannot write <file>: <reason>", the file removed all the same.
    bool commit(std::string& error);
    // Removes the file and the folder; nothing to do after commit.
    void discard();

  private:
    std::string target; // the file replaced in the end
    std::string folder; // the private folder, empty when there is none
    std::string path;   // the encoder's file in it
};

// The name a capture of this process gives its private folder beside target: hidden, with the
// process id, so that one left by a capture that was killed outright can be told from one in use.
// The last six characters are mkdtemp's.
std::string partialVideoFolderTemplate(const std::string& target);
// Removes, in folder, the private folders of captures of this user whose process no longer runs,
// with the encoder's file in them; anything else there is left alone. The names removed.
std::vector<std::string> removeStalePartialVideos(const std::string& folder);
