// Reads a whole file into memory with plain stdio: a missing file, a folder or a read error gives
// false and the reason, never a throw. No limits and no output of its own; any thread.
#pragma once

#include <string>

// The file's bytes into `bytes`; on failure false, `bytes` holds whatever was read and `error` the
// system's reason ("No such file or directory", "Is a directory").
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);
