// Reads a whole file into memory: only a regular file no larger than the caller's limit, so a FIFO,
// a device or a huge file is refused before any byte is read. A refusal gives false and a short
// reason, never a throw. No output of its own; any thread.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t MIB = size_t{1} << 20;

// The file's bytes into `bytes`; on failure false, `bytes` empty and `error` the reason: the
// system's ("No such file or directory", "Is a directory") or "not a regular file" or
// "larger than N MiB" (N = maxBytes / MIB). absent, when given, is set true only when the file does
// not exist, which tells a missing file from one that exists but cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t maxBytes,
                   bool* absent = nullptr);
