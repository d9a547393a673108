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

// Writes bytes to a new file that overwrites nothing: base if nothing of that name exists (not even
// a dangling link), else the first free of base.2, base.3, ...; a file that appears there meanwhile
// is not overwritten either. The name chosen goes into written. False with written empty and error
// "cannot write <base>: <reason>", leaving no temporary file. mode, when not -1, is the new file's
// mode from the start (a copy of a private file stays private), else 0666 less the umask.
bool writeNewFile(const std::string& base, const std::string& bytes, std::string& written, std::string& error,
                  int mode = -1);
