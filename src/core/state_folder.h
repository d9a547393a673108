// The user's own folder for what a program keeps between runs (XDG_STATE_HOME, by default
// ~/.local/state), and the name a file about one path takes there. Used where the path's own folder
// cannot hold it. Reads the environment and resolves folders; creates nothing but the folder itself
// when asked. Any thread.
#pragma once

#include <string>

// "$XDG_STATE_HOME/velkra", else "$HOME/.local/state/velkra"; "" when neither is set.
std::string userStateFolder();
// The path's full name with every '/' written '%' ("/home/a/demo.tracks" gives
// "%home%a%demo.tracks"), so that two paths never share a name; a name too long for a folder entry
// keeps its end and a hash of the whole.
std::string stateNameFor(const std::string& path);
// The folder made, with its parents, private to the user (0700); false with the reason.
bool makeUserStateFolder(const std::string& folder, std::string& error);
