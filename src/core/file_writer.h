// Writes a whole file so that no reader ever finds it half-written: the bytes go to a temporary file
// created new beside the file they replace (a link at the path is followed to its target, which is
// the file replaced, and the link stays), every write, the flush and the close are checked, and only
// then is it renamed over the target. No output of its own; any thread.
#pragma once

#include <string>

// False with error "cannot write <path>: <system's reason>", leaving neither a cut file under path
// nor the temporary one; an old file at path then stays as it was. A file the user may not write is
// refused ("Permission denied"); a replaced file keeps its mode.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// Writes a file that did not exist: base, else base.2, base.3, ... whichever is free first, never
// replacing anything; `written` is the name chosen. False with error as above.
bool writeNewFile(const std::string& base, const std::string& bytes, std::string& written, std::string& error);
