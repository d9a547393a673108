// Writes whole files so that no reader ever finds one half-written and no save lands anywhere but
// where it was meant: the bytes go to a temporary file created new and exclusively beside the final
// one (never through a link or into a folder planted under some name), are synced to disk, and only
// then take the final name. No output of its own; any thread.
#pragma once

#include <string>

// Replaces the file at path with bytes. A symbolic link at path stays: the file it leads to is
// written (the temporary file beside it, renamed over it), and a dangling link gets its target
// created. An existing file keeps its mode (and its owner where allowed); a new one gets 0666 less
// the umask, as fopen would give it. A file the caller may not write is refused before anything is
// written. False with error "cannot write <file>: <reason>", <file> being path or, through a link,
// the file it leads to, and the reason naming the folder when the folder takes no new file; then an
// old file stays as it was and no temporary file is left.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// The file that writeFileAtomically(path, ...) would replace: path, or the end of the links there;
// false with its error where it would refuse (a folder, a file the user may not write, a loop of
// links). Writers of their own (an encoder) put their temporary file beside target, and rename it
// over target.
bool writeTargetOf(const std::string& path, std::string& target, std::string& error);

// Checks, changing nothing, that writeFileAtomically(path, ...) would write: refuses what it would
// refuse, with the same error, and makes (and removes again) an empty temporary file beside the
// file, as the write will. For a program that works long before it writes.
bool checkWritable(const std::string& path, std::string& error);

// Writes bytes to a new file that overwrites nothing: base if nothing of that name exists (not even
// a dangling link), else the first free of base.2, base.3, ...; a file that appears there meanwhile
// is not overwritten either. The name chosen goes into written. False with written empty and error
// "cannot write <base>: <reason>", leaving no temporary file. mode, when not -1, is the new file's
// mode from the start (a copy of a private file stays private), else 0666 less the umask.
bool writeNewFile(const std::string& base, const std::string& bytes, std::string& written, std::string& error,
                  int mode = -1);
