// The one way text is cut at a character (script lines, position fields): a piece for every gap
// between separators, empty ones included, so a line count and a field count never lose a piece.
#include "split_text.h"

#include <gtest/gtest.h>

TEST(SplitText, OnePieceMoreThanSeparators) {
    using Pieces = std::vector<std::string>;
    const struct {
        const char* text;
        char separator;
        Pieces pieces;
    } rows[] = {
        {"", ':', {""}},
        {"12", ':', {"12"}},
        {"12:3", ':', {"12", "3"}},
        {"12:3:7", ':', {"12", "3", "7"}},
        {":", ':', {"", ""}},
        {"12::", ':', {"12", "", ""}},
        {"a\nb\n", '\n', {"a", "b", ""}},
        {"\n\na", '\n', {"", "", "a"}},
        {"a:b\nc", '\n', {"a:b", "c"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(splitOn(row.text, row.separator), row.pieces) << '"' << row.text << '"';
    }
}
