// Turns a GLSL compiler's log into text a person can act on: the file named, and for every error
// line of the log the source line it points at with the line before it. Pure text work, no GL and
// no output of its own; any thread.
#pragma once

#include <string>

// Several lines, each ending in a newline: "FILE: does not compile", then per log line that names
// a source line ("0:6(1): error: ..." from Mesa, "ERROR: 0:6: ..." from others)
// "FILE:LINE: the message" followed by the line before it and the line itself as
// "   5 | text"; log lines that name no source line follow as "FILE: text". An empty log gives
// only the first line.
std::string formatShaderLog(const std::string& fileName, const std::string& source, const std::string& log);
