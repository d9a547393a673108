// A path's folder and file name, and a name placed in a folder: plain text work on '/', no file
// system access, so a path to something that does not exist yet works as well. Any thread.
#pragma once

#include <string>

std::string folderOf(const std::string& path);   // "." for a bare name, "/" for a file at the root
std::string fileNameOf(const std::string& path); // what follows the last '/'
std::string inFolder(const std::string& dir, const std::string& name); // the name alone for "" or "."
