/*
 * Walks the text once from left to right, taking one piece per separator found and the remainder
 * last.
 */
#include "split_text.h"

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        // After a trailing separator start equals text.size(), where find finds nothing and substr
        // still gives an empty piece.
        start = end + 1;
    }
}
