// Where the program finds its installed data files, and which folder it takes
// for each user's files.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Paths.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A path as UTF-8 text, for failure messages.
std::string Shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct LayoutCase {
    const char* what;
    bool settingsBeside;     // settings/ in the executable's own folder
    bool settingsInstalled;  // share/brevalon-data-manager/settings/ under the prefix
    bool settingsIsFile;     // a file, not a folder, named settings beside the executable
    const char* expected;    // "bin" or "share" (relative to the prefix)
};

TEST(ProgramFolder, IsTheFolderThatHoldsTheInstalledDataFiles) {
    const LayoutCase cases[] = {
        {"a build folder or a Windows installation", true, false, false, "bin"},
        {"an installed package", false, true, false, "share"},
        {"settings beside the executable wins over an installed copy", true, true, false, "bin"},
        {"neither: the executable's folder, where the missing files are reported", false, false,
         false, "bin"},
        {"a file named settings is no settings folder", false, true, true, "share"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        // Any prefix: one with a blank and letters beyond ASCII.
        const fs::path prefix = root.Path() / fs::path(u8"opt/Brevalon Däta Ωmega");
        const fs::path bin = prefix / "bin";
        const fs::path share = prefix / "share" / "brevalon-data-manager";
        fs::create_directories(bin);
        if (c.settingsBeside) fs::create_directories(bin / "settings");
        if (c.settingsIsFile) WriteBytes(bin / "settings", "not a folder");
        if (c.settingsInstalled) fs::create_directories(share / "settings");

        const fs::path expected = std::string(c.expected) == "bin" ? bin : share;
        const fs::path found = ProgramFolderFor(bin);
        EXPECT_EQ(found.lexically_normal(), expected.lexically_normal()) << Shown(found);
    }
}

TEST(ProgramFolder, InstalledDataFilesAreFoundUnderAnyPrefix) {
    TempFolder root;
    for (const char8_t* prefixName :
         {u8"usr", u8"usr/local", u8"home/jörg/.local", u8"tmp/unpacked/usr"}) {
        const fs::path prefix = root.Path() / fs::path(prefixName);
        const fs::path settings = prefix / "share" / "brevalon-data-manager" / "settings";
        fs::create_directories(prefix / "bin");
        fs::create_directories(settings);
        WriteBytes(settings / "languages.ini", "[Menu]\r\n");

        const fs::path folder = ProgramFolderFor(prefix / "bin");
        EXPECT_TRUE(fs::exists(folder / "settings" / "languages.ini")) << Shown(folder);
        EXPECT_EQ(folder, settings.parent_path().lexically_normal()) << Shown(folder);
    }
}

#ifdef _WIN32
#define BREV_TEXT(text) L##text
#else
#define BREV_TEXT(text) text
#endif

TEST(LocalAppData, IsReadWithoutLossAndIsMissingWhenUnset) {
    {
        ScopedEnvironment unset(BREV_TEXT("LOCALAPPDATA"), nullptr);
        EXPECT_FALSE(LocalAppDataVariable().has_value());
        EXPECT_EQ(DataFolderFrom(LocalAppDataVariable(), "fallback"), fs::path("fallback"));
    }
    {
        // A user name beyond the ANSI code page of a western Windows.
        ScopedEnvironment set(BREV_TEXT("LOCALAPPDATA"),
                              BREV_TEXT("/tmp/Пётр Ødegård/AppData/Local"));
        const auto value = LocalAppDataVariable();
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(Shown(*value), "/tmp/Пётр Ødegård/AppData/Local");
        EXPECT_EQ(Shown(DataFolderFrom(value, "fallback")),
                  Shown(fs::path(u8"/tmp/Пётр Ødegård/AppData/Local") / "BrevRec"));
    }
}

}  // namespace
