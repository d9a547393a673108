// The files an earlier edit session left of a script, and this session's recovery copy: finding the
// recovery files (beside the script and under the user's state folder) and announcing them, writing
// a copy, and the temporary files of a killed session. ScriptFile's own recovery members (queueing,
// writing, removing and loading its copies) are defined beside these. No GL; any thread for the
// free functions.
#pragma once

#include <set>
#include <string>
#include <vector>

struct stat;

long long mtimeNsOf(const struct stat& st); // a file's last change, in nanoseconds

// The recovery files of `script` beside it and at `stateBase` under the user's state folder ("" for
// none) whose text is not the script's, newest first whatever the times say (the script may have
// been touched after a crash); those the script changed after go into olderThanScript.
std::vector<std::string> findRecoveryFiles(const std::string& script, const std::string& stateBase,
                                           std::set<std::string>& olderThanScript);
// One line each on standard error, or one line for them all when they are many.
void announceRecoveryFiles(const std::string& script, const std::vector<std::string>& announced,
                           const std::set<std::string>& olderThanScript);

// Writes a recovery copy: over `current` when this session has one, else under a new numbered name
// beside the script, else (that folder taking nothing) under the user's state folder; `name` gets
// where. The error, "" when written.
std::string writeRecoveryCopy(const std::string& text, const std::string& current, const std::string& beside,
                              const std::string& stateBase, int mode, std::string& name);

// The temporary files the atomic writer left beside the script when a session was killed mid-write,
// removed once no writer can be at work on them; a line on standard error says how many.
void removeLeftOvers(const std::string& script);
