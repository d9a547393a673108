// Edit mode's table of keys and gestures, the one F1 shows, against the README's tables in its
// section on making changes live: row for row and word for word (the README's code marks aside), so
// that neither can change without the other.
#include "key_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readReadme() {
    std::ifstream in(std::string(VELKRA_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of every "| key ... | does |" table between the two headings, cells trimmed, "`" dropped.
std::vector<std::string> readmeRows(const std::string& readme) {
    const size_t from = readme.find("\n## Making changes live");
    const size_t to = readme.find("\n## ", from + 1);
    std::istringstream section(readme.substr(from, to - from));
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(section, line);) {
        if (line.rfind("| key", 0) == 0) {
            inTable = true;
            continue;
        }
        if (line.rfind("|---", 0) == 0)
            continue;
        if (line.rfind("| ", 0) != 0) {
            inTable = false;
            continue;
        }
        if (!inTable)
            continue;
        std::string row;
        for (char c : line.substr(2, line.size() - 4))
            if (c != '`')
                row += c;
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(KeyHelp, TheReadmesTablesAreTheWindowsTable) {
    const std::string readme = readReadme();
    ASSERT_NE(readme.find("## Making changes live"), std::string::npos);
    const std::vector<std::string> documented = readmeRows(readme);
    std::vector<std::string> shown;
    for (const KeyHelpRow& row : keyHelpRows())
        shown.push_back(std::string(row.keys) + " | " + row.does);
    // Both ways, so that a row missing on either side is named.
    for (size_t i = 0; i < std::max(documented.size(), shown.size()); ++i) {
        EXPECT_EQ(i < documented.size() ? documented[i] : "(no row)", i < shown.size() ? shown[i] : "(no row)")
            << "row " << i + 1;
    }
    // The transport's keys are there, and the way to the table itself.
    const auto has = [&](const std::string& row) { return std::find(shown.begin(), shown.end(), row) != shown.end(); };
    EXPECT_TRUE(has("Space | pause and resume, music and picture together"));
    EXPECT_TRUE(has("F1 or ? | every key and mouse gesture of edit mode, this table, on and off"));
}
