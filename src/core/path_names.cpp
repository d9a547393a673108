/*
 * Cuts a path at its last '/' and joins the halves again: "/demo.tracks" gives "/" and
 * "demo.tracks", which inFolder joins without a second slash.
 */
#include "path_names.h"

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& dir, const std::string& name) {
    return dir.empty() || dir == "." ? name : dir + (dir.back() == '/' ? "" : "/") + name;
}
