// Writes a whole file so that no reader ever finds it half-written: the bytes go to "<path>.part"
// beside it, every write, the flush and the close are checked, and only then is it renamed over
// path. No output of its own; any thread.
#pragma once

#include <string>

// False with error "cannot write <path>: <system's reason>", leaving neither a cut file under path
// nor the temporary one; an old file at path then stays as it was.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
