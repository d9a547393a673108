// Test binaries started again as their own child: the static-initialiser side that runs the child's
// work and exits, and the parent side that starts this very executable with the child's variables.
#include "child_mode.h"

#include <cstdlib>

int childMode(std::initializer_list<const char*> names,
              const std::function<void(const std::vector<std::string>& values)>& body) {
    std::vector<std::string> values;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return 0;
        }
        values.push_back(value);
    }
    body(values);
    std::exit(0);
}

int childMode(const char* name, const std::function<void(const std::string& value)>& body) {
    return childMode({name}, [&body](const std::vector<std::string>& values) { body(values[0]); });
}

ProcessResult runAsChild(const std::string& cwd, const std::map<std::string, std::string>& env,
                         double timeoutSeconds) {
    // The running executable itself, whatever its name or folder.
    return runProcess({"/proc/self/exe"}, cwd, env, timeoutSeconds);
}
