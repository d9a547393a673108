/*
 * Works out where state is kept and under what name. userStateFolder picks the folder from the
 * environment, and its empty result is what makeUserStateFolder reports as neither variable being
 * set. stateNameFor flattens a path into a single folder entry after fullPathOf has resolved its
 * folder. Only makeUserStateFolder changes the disk.
 */
#include "state_folder.h"

#include "path_names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

// Well under NAME_MAX, leaving room for ".recovery.9999" and the writer's temporary names.
constexpr size_t LONGEST_NAME = 180;

std::string fullPathOf(const std::string& path) {
    // The folder resolved, so that one script reached through two paths has one name; the file
    // itself need not exist.
    const std::string folder = folderOf(path);
    // With a null buffer realpath allocates its result, which has to be freed here. It returns
    // null when the folder does not exist, and the path is then used as written, behind the
    // current folder if it is relative.
    char* real = realpath(folder.c_str(), nullptr);
    std::string full;
    if (real != nullptr) {
        full = real;
        std::free(real);
    } else if (!path.empty() && path[0] == '/') {
        full = folder;
    } else {
        char* here = realpath(".", nullptr);
        full = std::string(here != nullptr ? here : "") + "/" + folder;
        std::free(here);
    }
    // The root is dropped to "" so that a file there becomes "/name" and not "//name".
    return (full == "/" ? "" : full) + "/" + fileNameOf(path);
}

} // namespace

std::string userStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The variable holds an absolute path or counts as unset.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/velkra";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/velkra";
    }
    return "";
}

std::string stateNameFor(const std::string& path) {
    std::string name = fullPathOf(path);
    for (char& c : name) {
        if (c == '/') {
            c = '%';
        }
    }
    if (name.size() > LONGEST_NAME) {
        const std::string tag = std::to_string(std::hash<std::string>()(name));
        // The hash keeps apart long names that share an ending. With a 20-digit tag, 180 - 20 - 1
        // = 159 characters of the end remain, so the result is exactly LONGEST_NAME long.
        name = tag + "%" + name.substr(name.size() - (LONGEST_NAME - tag.size() - 1));
    }
    return name;
}

bool makeUserStateFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = "neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    // Parents come first: "/a/b" is made as "/a", then "/a/b". Starting at 1 skips the empty part
    // before the leading slash.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') {
            continue;
        }
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    // mkdir also reports EEXIST for a plain file of that name, so the last entry is checked here;
    // stat follows a link to a folder.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}
