// Reads a whole file into memory: only a regular file no larger than the caller's limit, so a FIFO,
// a device or a huge file is refused before any byte is read. A refusal gives false and a short
// reason, never a throw. No output of its own; any thread.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t MIB = size_t{1} << 20;

// What a read found: a file that is not there is not the same as one that is there but cannot be
// read, which a caller about to write over it must not take for absent.
enum class ReadOutcome {
    READ,      // the whole file is in bytes
    ABSENT,    // nothing of that name (no such file or folder on the way, or a dangling link)
    UNREADABLE // there, but refused: no permission, not a regular file, too large, a read error
};

// The file's bytes into `bytes`; on failure false, `bytes` empty and `error` the reason: the
// system's ("No such file or directory", "Is a directory") or "not a regular file" or
// "larger than N MiB" (N = maxBytes / MIB). outcome, when given, tells which of the above it was.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t maxBytes,
                   ReadOutcome* outcome = nullptr);
