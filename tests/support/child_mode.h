// A test binary that starts itself again as a child to watch a fatal path from outside: the child's
// work runs from a static initialiser, before GoogleTest writes anything, so the child's standard
// output holds only what the code under test printed.
#pragma once

#include "process.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// When every one of the named environment variables is set, this process is such a child: runs
// body with their values (in the order named), then exits with status 0 unless the body ended the
// process first (die does). Otherwise does nothing. Returns 0, so that it can initialise a
// namespace-scope constant: const int _child = childMode("VELKRA_X_CHILD", ...);
int childMode(std::initializer_list<const char*> names,
              const std::function<void(const std::vector<std::string>& values)>& body);
// The same for a child named by one variable.
int childMode(const char* name, const std::function<void(const std::string& value)>& body);

// Runs this test binary as a child in folder cwd ("" for the current one) with env set as for
// runProcess: the variables that make it a child, and any others it should see.
ProcessResult runAsChild(const std::string& cwd, const std::map<std::string, std::string>& env,
                         double timeoutSeconds = 120.0);
