// Text cut into pieces at a character: plain string work. Any thread.
#pragma once

#include <string>
#include <vector>

// The pieces between the separators, without them: always one more than there are separators, so
// "" gives one empty piece and a text ending in the separator ends in an empty piece.
std::vector<std::string> splitOn(const std::string& text, char separator);
