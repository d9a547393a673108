// Runs part of a test in a forked copy of the test process, for what a test must not do to itself:
// dropping to another user, lowering a limit, mounting a file system in a private mount namespace.
#pragma once

#include <functional>
#include <string>

// Runs body in a forked child and returns what it returned, or "child ended by signal N",
// "child exited with status N" or "child timed out" when it gave nothing.
std::string runForked(const std::function<std::string()>& body, double timeoutSeconds = 60.0);

// In a forked child: makes this process root of a new user namespace (mapped to its own user), so
// that it may set the namespace's own limits and mount namespaces of its own. False with the reason.
bool enterOwnUserNamespace(std::string& why);

// In a forked child: mounts a tmpfs of sizeBytes on folder in a private mount namespace, seen by
// nothing outside this process; as root directly, else through a user namespace. False with the reason.
bool mountPrivateTmpfs(const std::string& folder, size_t sizeBytes, std::string& why);

// In a forked child run as root: becomes the user nobody (65534). False with the reason.
bool becomeNobody(std::string& why);
constexpr unsigned NOBODY_ID = 65534;
