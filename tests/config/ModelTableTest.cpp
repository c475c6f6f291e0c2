/*
 * Tests how a device text is turned into a model type number and how settings/model.ini is loaded
 * from a folder into a list of lines. ModelTypeOf looks for the three codes first and then the
 * three names, and the first match wins. Any other text gives 0. LoadModelTable always replaces
 * the caller's table and returns whether a readable file was there. It can also report why a file
 * could not be used. The last test checks the layout of the installed model.ini. Each test makes
 * its own temporary folder, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/ModelTable.h"
#include "config/Models.h"
#include "core/TextTable.h"
#include "support/TempFolder.h"
#include "support/UnreadableFile.h"

namespace {

// The expected values give the search order Q7302, Q7303, Q7301, then MIRAX, ZET, KOVAN. For
// example, "Q7301 Q7303" gives 3 because Q7303 is tried before Q7301, wherever each code stands in
// the text. Matching is by substring and is case sensitive, so "ZETA" gives 2 but "zet" gives 0.
TEST(ModelType, CodesAreTestedBeforeNamesAndTheTestsAreCaseSensitive) {
    struct Case {
        std::string text;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Q7301", 1},
        {"Q7302", 2},
        {"Q7303", 3},
        {"MIRAX", 1},
        {"ZET", 2},
        {"KOVAN", 3},
        {"Q7301-ZET", 1},    // a code beats a name
        {"KOVAN Q7301", 1},  // wherever the code stands
        {"Q7301 Q7302", 2},  // Q7302 is tested first
        {"Q7301 Q7303", 3},  // and Q7303 before Q7301
        {"Q7303 Q7302", 2},
        {"MIRAX ZET", 1},  // MIRAX before ZET
        {"KOVAN ZET", 2},  // ZET before KOVAN
        {"KOVAN MIRAX", 1},
        {"ZETA", 2},  // a substring is enough
        {"BREVALON-KOVAN-2", 3},
        {"zet", 0},
        {"kovan", 0},
        {"q7301", 0},
        {"Q730", 0},
        {"ZE T", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // The quoted input goes into the failure message, so an empty or blank-filled case can
        // still be told apart.
        EXPECT_EQ(ModelTypeOf(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The table starts with a stale line, which shows that a failed load still clears it instead of
// keeping the old contents.
TEST(ModelTable, AMissingFileEmptiesTheTableAndReportsFalse) {
    TempFolder folder;
    std::vector<std::string> table = {"stale"};
    EXPECT_FALSE(LoadModelTable(table, folder.Path()));
    EXPECT_TRUE(table.empty());
}

TEST(ModelTable, AFileThatCannotBeReadCountsAsMissing) {
    TempFolder folder;
    const auto path = folder.Path() / "settings" / "model.ini";
    // A folder with a child sits where the file should be, so the path exists but cannot be read
    // as text. The expected problem is IsFolder.
    std::filesystem::create_directories(path / "inside");
    std::vector<std::string> table = {"stale"};
    TextReadFailure why;
    EXPECT_FALSE(LoadModelTable(table, folder.Path(), &why));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(why.Problem, TextReadProblem::IsFolder);

    // The second half runs only where HaveUnreadableFile says such a file can be made. Elsewhere
    // the test ends here and still passes.
    if (!HaveUnreadableFile()) return;
    std::filesystem::remove_all(path);
    std::filesystem::create_symlink("/proc/self/mem", path);
    // The table is made stale again so the second failure must clear it too.
    table = {"stale"};
    EXPECT_FALSE(LoadModelTable(table, folder.Path(), &why));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(why.Problem, TextReadProblem::Unreadable);
}

// The return value depends on whether the file is present, not on its content. An empty file
// returns true with an empty table.
TEST(ModelTable, AnEmptyFileCountsAsPresent) {
    TempFolder folder;
    folder.Write("settings/model.ini", "");
    std::vector<std::string> table = {"stale"};
    EXPECT_TRUE(LoadModelTable(table, folder.Path()));
    EXPECT_TRUE(table.empty());
}

TEST(ModelTable, LinesAreKeptExactlyAsRead) {
    TempFolder folder;
    // CRLF separators are split off, but the trailing blank after STM32410 and the empty line are
    // kept. The last line has no line end and still becomes an entry.
    folder.Write("settings/model.ini", "[STM32]\r\nType=STM32410 \r\n\r\nEnd=0801FFFF");
    std::vector<std::string> table;
    ASSERT_TRUE(LoadModelTable(table, folder.Path()));
    EXPECT_EQ(table, (std::vector<std::string>{"[STM32]", "Type=STM32410 ", "", "End=0801FFFF"}));
}

// Accepts 1 to 8 hex digits, so any accepted value fits in 32 bits for stoul. "0801FFFF" passes;
// "" and nine digits fail. The cast to unsigned char keeps isxdigit defined for bytes above 127.
bool IsHexNumber(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The installed model.ini: under each MCU family, groups of three lines (device
// type text starting with the family name, start address, end address), with no
// other line in between that would shift the groups.
TEST(ModelTable, TheInstalledFileListsCodeAreasInGroupsOfThree) {
    std::vector<std::string> table;
    // BREV_SOURCE_DIR is passed as the folder holding settings/model.ini, so this reads the file
    // that ships with the program.
    ASSERT_TRUE(LoadModelTable(table, BREV_SOURCE_DIR));
    for (const std::string family : {"STM32", "MSP430"}) {
        SCOPED_TRACE(family);
        // The loop reads table[h] as the first type line, so h is taken as the index just after
        // the header line.
        const int h = FindSection(table, "[" + family + "]");
        ASSERT_GT(h, 0);
        size_t i = static_cast<size_t>(h);
        int groups = 0;
        // rfind('[', 0) == 0 is a starts-with test, so the walk stops at the next section header
        // or at the end of the table.
        while (i < table.size() && table[i].rfind('[', 0) != 0) {
            // A group needs lines i, i+1 and i+2. A family whose line count is not a multiple of
            // three fails here instead of reading past the end.
            ASSERT_LT(i + 2, table.size()) << "incomplete group at line " << i;
            const std::string type = LineValue(table[i]);
            const std::string start = LineValue(table[i + 1]);
            const std::string end = LineValue(table[i + 2]);
            EXPECT_EQ(type.rfind(family, 0), 0u) << type;
            EXPECT_GT(type.size(), family.size()) << type;
            ASSERT_TRUE(IsHexNumber(start)) << table[i + 1];
            ASSERT_TRUE(IsHexNumber(end)) << table[i + 2];
            // Both addresses are read as base 16, and the area must be non-empty with start below
            // end.
            EXPECT_LT(std::stoul(start, nullptr, 16), std::stoul(end, nullptr, 16)) << type;
            i += 3;
            ++groups;
        }
        // A header with no groups under it would otherwise pass silently.
        EXPECT_GT(groups, 0);
    }
}

}  // namespace
