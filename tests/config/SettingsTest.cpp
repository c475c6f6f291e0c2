/*
 * Tests LoadSettings, which reads settings.ini from a data folder into SharedState. It fills the
 * seven flash switches and McuType by line position under [FLASHSUG], plus the [Connect] and
 * [FleetMode] switches and the settings path. On first start, or when the folder cannot be
 * written, it writes the twenty default lines or falls back to defaults in memory.
 * SaveAskInfoOnConnect and SaveFleetMode each rewrite one section and keep every other line. Each
 * TEST_F gets a new fixture, so no state carries over between tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "core/SharedState.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"
#include "support/TempFolder.h"
#include "support/UnreadableFile.h"

namespace {

// The seven switches are kept in file order in one array, so a failure shows all of them at once.
struct Switches {
    std::array<bool, 7> on;
    std::string mcuType;
};

// This order matches the order of lines under [FLASHSUG] in the default file: EraseUserInformation
// first, AutomaticReset seventh, then McuType.
Switches Read(const FlashSettings& f) {
    return {{f.EraseUserInformation, f.EraseMain, f.VerifyBlank, f.WriteCode, f.VerifyCode,
             f.ReadCode, f.AutomaticReset},
            f.McuType};
}

class SettingsFile : public ::testing::Test {
  protected:
    RecordingUi ui;
    NullComm port;
    // s is built from ui and port. Members are set up in declaration order, so these two must be
    // declared before s.
    SharedState s{ui, port};
    TempFolder folder;
};

TEST_F(SettingsFile, FirstStartWritesTheTwentyDefaultLinesAndReadsThem) {
    // The data folder is two levels deeper than any folder that exists, so LoadSettings must
    // create the missing folders before it can write.
    const auto dataFolder = folder.Path() / "Local" / "Deeper" / "BrevRec";
    // DebugMode starts true so the final check shows that loading sets it false.
    s.DebugMode = true;
    ASSERT_TRUE(LoadSettings(s, dataFolder));

    // Twenty lines, each ending in CRLF. Any value other than exactly "true", including "flase",
    // is read as off.
    const std::string expected =
        "[System]\r\n"
        "Project Name=Brevalon Zet&Kovan Update Utility Software\r\n"
        "Model Name=Brevalon Zet\r\n"
        "[COMM]\r\n"
        "Com_Buadrate=115200\r\n"
        "Com_Port=COM3\r\n"
        "[FLASHSUG]\r\n"
        "EraseUserInformation=false\r\n"
        "EraseMain=true\r\n"
        "VerifyBlank=flase\r\n"
        "WriteCode=true\r\n"
        "VerifyCode=true\r\n"
        "ReadCode=flase\r\n"
        "AutomaticReset=true\r\n"
        "MCU Type=STM32\r\n"
        "[CodePath]\r\n"
        "Path=D:\r\n"
        "[Debug]\r\n"
        "Debug Mode =true\r\n"
        "[END]\r\n";
    EXPECT_EQ(ReadBytes(dataFolder / "settings.ini"), expected);
    EXPECT_EQ(DefaultSettingsLines().size(), 20u);

    const Switches got = Read(s.Flash);
    // Traced from the defaults: false, true, flase→false, true, true, flase→false, true.
    EXPECT_EQ(got.on, (std::array<bool, 7>{false, true, false, true, true, false, true}));
    EXPECT_EQ(got.mcuType, "STM32");
    EXPECT_FALSE(s.DebugMode);  // the [Debug] line is never read
}

TEST_F(SettingsFile, AnExistingFileIsReadAndNotRewritten) {
    const std::string mine =
        "[FLASHSUG]\r\nA=true\r\nB=true\r\nC=true\r\nD=true\r\nE=true\r\n"
        "F=true\r\nG=true\r\nMCU Type=MSP430\r\n";
    // The keys are named A to G on purpose, because only the position of a line decides which
    // switch it sets.
    folder.Write("settings.ini", mine);
    ASSERT_TRUE(LoadSettings(s, folder.Path()));
    // The file must be byte for byte the same, so an existing file is never rewritten in the
    // default format.
    EXPECT_EQ(ReadBytes(folder.Path() / "settings.ini"), mine);
    const Switches got = Read(s.Flash);
    EXPECT_EQ(got.on, (std::array<bool, 7>{true, true, true, true, true, true, true}));
    EXPECT_EQ(got.mcuType, "MSP430");
}

TEST_F(SettingsFile, SwitchesAreReadByPositionAndOnlyForExactlyTrue) {
    struct Case {
        const char* name;
        std::string file;
        std::array<bool, 7> on;
        std::string mcuType;
    };
    // Examples: with no header, "[Other]" has no equals sign and counts as off, "A=true" turns on
    // the second switch and the trailing "[FLASHSUG]" turns off the third. With two headers, the
    // seven lines after the second one are read and McuType becomes AT24.
    const std::vector<Case> cases = {
        {"keys in another order count by position",
         "[FLASHSUG]\nReadCode=true\nEraseMain=false\nVerifyBlank=false\nWriteCode=false\n"
         "VerifyCode=false\nEraseUserInformation=false\nAutomaticReset=false\nMCU Type=STM32\n",
         {true, false, false, false, false, false, false},
         "STM32"},
        {"TRUE, True, a leading or trailing blank, flase and empty are off",
         "[FLASHSUG]\nA=TRUE\nB=True\nC= true\nD=true \nE=flase\nF=\nG=true\nMCU Type=STM32\n",
         {false, false, false, false, false, false, true},
         "STM32"},
        {"a line without an equals sign is off",
         "[FLASHSUG]\ntrue\nB=true\nC\nD\nE\nF\nG\nMCU Type\n",
         {false, true, false, false, false, false, false},
         ""},
        {"fewer lines than needed leave the rest off and McuType empty",
         "[System]\n[FLASHSUG]\nA=true\nB=true\n",
         {true, true, false, false, false, false, false},
         ""},
        {"without the header the first eight lines are read",
         "A=true\nB=false\nC=true\nD=false\nE=true\nF=false\nG=true\nMCU Type=MSP430\nX=true\n",
         {true, false, true, false, true, false, true},
         "MSP430"},
        {"without the header and with fewer than eight lines nothing is read past the end",
         "A=true\nB=true\n",
         {true, true, false, false, false, false, false},
         ""},
        {"a header on the last line is not found",
         "[Other]\nA=true\n[FLASHSUG]\n",
         {false, true, false, false, false, false, false},
         ""},
        {"the later of two headers counts",
         "[FLASHSUG]\nA=false\n[FLASHSUG]\nA=true\nB=true\nC=true\nD=true\nE=true\nF=true\nG=true\n"
         "M=AT24\n",
         {true, true, true, true, true, true, true},
         "AT24"},
        {"McuType is the text after the first equals sign, unchanged",
         "[FLASHSUG]\nA=\nB=\nC=\nD=\nE=\nF=\nG=\nMCU Type= STM32=X \n",
         {false, false, false, false, false, false, false},
         " STM32=X "},
        {"an empty file leaves everything off",
         "",
         {false, false, false, false, false, false, false},
         ""},
    };
    for (const auto& c : cases) {
        // Each case starts from cleared switches and a stale McuType, so an expected empty McuType
        // proves the field was actually cleared.
        s.Flash = FlashSettings{};
        s.Flash.McuType = "stale";
        folder.Write("settings.ini", c.file);
        ASSERT_TRUE(LoadSettings(s, folder.Path())) << c.name;
        const Switches got = Read(s.Flash);
        EXPECT_EQ(got.on, c.on) << c.name;
        EXPECT_EQ(got.mcuType, c.mcuType) << c.name;
    }
}

TEST_F(SettingsFile, AFileInUtf16IsReadLikeTheLanguageFile) {
    // FF FE followed by a zero after each ASCII byte is UTF-16 little-endian text. The last line
    // has no line end and still sets McuType.
    std::string bytes = "\xFF\xFE";
    for (char c :
         std::string("[FLASHSUG]\r\nA=true\r\nB=true\r\nC=\r\nD=\r\nE=\r\nF=\r\nG=\r\nM=STM32")) {
        bytes += c;
        bytes += '\0';
    }
    folder.Write("settings.ini", bytes);
    ASSERT_TRUE(LoadSettings(s, folder.Path()));
    EXPECT_TRUE(s.Flash.EraseUserInformation);
    EXPECT_TRUE(s.Flash.EraseMain);
    EXPECT_FALSE(s.Flash.VerifyBlank);
    EXPECT_EQ(s.Flash.McuType, "STM32");
}

TEST_F(SettingsFile, AFileThatCannotBeReadGivesTheDefaultsAndIsLeftAsItIs) {
    const std::filesystem::path path = folder.Path() / "settings.ini";
    struct Case {
        const char* name;
        // unchanged checks afterwards that the blocking folder or link was not replaced by a
        // written file.
        std::function<bool()> make;  // false when the system cannot make this case
        std::function<bool()> unchanged;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { return std::filesystem::create_directories(path / "inside"); },
         [&] { return std::filesystem::is_directory(path / "inside"); }},
        {"a read that fails with an I/O error",
         [&] {
             // Without an unreadable file on this system the case is skipped rather than failed.
             if (!HaveUnreadableFile()) return false;
             std::filesystem::create_symlink("/proc/self/mem", path);
             return true;
         },
         [&] { return std::filesystem::read_symlink(path) == "/proc/self/mem"; }},
    };
    for (const auto& c : cases) {
        // This removes what the previous case made, whether a folder or a link.
        std::filesystem::remove_all(path);
        if (!c.make()) continue;
        s.Flash = FlashSettings{};
        s.DebugMode = true;
        // LoadSettings still returns true and gives the default switches, with DebugMode cleared,
        // just as on a first start.
        ASSERT_TRUE(LoadSettings(s, folder.Path())) << c.name;
        const Switches got = Read(s.Flash);
        EXPECT_EQ(got.on, (std::array<bool, 7>{false, true, false, true, true, false, true}))
            << c.name;
        EXPECT_EQ(got.mcuType, "STM32") << c.name;
        EXPECT_FALSE(s.DebugMode) << c.name;
        EXPECT_TRUE(c.unchanged()) << c.name;
    }
}

TEST_F(SettingsFile, AnUnwritableDataFolderStillGivesTheDefaults) {
    // A plain file where the data folder should be: nothing can be created there.
    folder.Write("blocked", "x");
    // "blocked" is a plain file, so the data folder cannot be created under it. The defaults still
    // apply and the call still returns true.
    ASSERT_TRUE(LoadSettings(s, folder.Path() / "blocked" / "BrevRec"));
    const Switches got = Read(s.Flash);
    EXPECT_EQ(got.on, (std::array<bool, 7>{false, true, false, true, true, false, true}));
    EXPECT_EQ(got.mcuType, "STM32");
}

#ifndef _WIN32
TEST_F(SettingsFile, ALinkPlantedAtTheSettingsNameIsNotWrittenThroughAndIsSaid) {
    const auto dataFolder = folder.Path() / "BrevRec";
    std::filesystem::create_directories(dataFolder);
    const auto target = folder.Path() / "elsewhere" / "made-by-the-program";
    std::filesystem::create_directories(target.parent_path());
    // The link points at a file that does not exist, in a folder that does. Writing through it
    // would create that file.
    std::filesystem::create_symlink(target, dataFolder / "settings.ini");

    ASSERT_TRUE(LoadSettings(s, dataFolder));

    // The target must still not exist and the link must still be a link, so nothing was written
    // through it.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(dataFolder / "settings.ini"));
    EXPECT_EQ(s.Flash.McuType, "STM32");  // the defaults for this run
    // The refusal is reported once through the UI, with the full path and the reason.
    ASSERT_EQ(ui.Log().size(), 1u);
    EXPECT_EQ(ui.Log()[0], "The file " + (dataFolder / "settings.ini").string() +
                               " was not written: A symbolic link has this name; it is left as "
                               "it is and nothing is written through it.");
}
#endif
// The switch for the device-information request after a connect: on unless the
// line below "[Connect]" says exactly "false"; older files have no such section.
TEST_F(SettingsFile, TheInformationRequestSwitchIsOnUnlessTheFileSaysFalse) {
    // The line just below "[Connect]" is read whatever its key, as the "taken by position" case
    // shows. A header with no line after it leaves the switch on.
    struct Case {
        const char* name;
        std::string file;
        bool on;
    };
    const std::vector<Case> cases = {
        {"no section", "[FLASHSUG]\r\nA=true\r\n[END]\r\n", true},
        {"false", "[Connect]\r\nAskDeviceInformation=false\r\n[END]\r\n", false},
        {"true", "[Connect]\r\nAskDeviceInformation=true\r\n[END]\r\n", true},
        {"other spelling", "[Connect]\r\nAskDeviceInformation=FALSE\r\n[END]\r\n", true},
        {"taken by position", "[Connect]\r\nAnyKey=false\r\n[END]\r\n", false},
        {"header on the last line", "[END]\r\n[Connect]\r\n", true},
    };
    for (const auto& c : cases) {
        folder.Write("settings.ini", c.file);
        // The switch starts at the opposite value so every case proves that LoadSettings set it.
        s.AskInfoOnConnect = !c.on;
        ASSERT_TRUE(LoadSettings(s, folder.Path())) << c.name;
        EXPECT_EQ(s.AskInfoOnConnect.load(), c.on) << c.name;
        // LoadSettings also records the path it used, which the save functions can be given later.
        EXPECT_EQ(s.SettingsFile, folder.Path() / "settings.ini") << c.name;
    }
}

TEST_F(SettingsFile, SavingTheSwitchKeepsEveryOtherLineAndReadsBack) {
    const auto path = folder.Path() / "settings.ini";
    struct Case {
        const char* name;
        std::string before;
        bool ask;
        std::string after;
    };
    // The section is placed before [END], or appended at the end when there is no [END]. A lone LF
    // in the input comes out as CRLF, and a following line such as "Mine=kept" stays.
    const std::vector<Case> cases = {
        {"the default file gains the section before [END]",
         "[FLASHSUG]\r\nA=true\r\n[Debug]\r\nDebug Mode =true\r\n[END]\r\n", false,
         "[FLASHSUG]\r\nA=true\r\n[Debug]\r\nDebug Mode =true\r\n[Connect]\r\n"
         "AskDeviceInformation=false\r\n[END]\r\n"},
        {"the line below the header is replaced",
         "[Connect]\r\nAskDeviceInformation=false\r\nMine=kept\r\n[END]\r\n", true,
         "[Connect]\r\nAskDeviceInformation=true\r\nMine=kept\r\n[END]\r\n"},
        {"a file without [END] gains it at the end", "[FLASHSUG]\nA=true\n", false,
         "[FLASHSUG]\r\nA=true\r\n[Connect]\r\nAskDeviceInformation=false\r\n"},
    };
    for (const auto& c : cases) {
        folder.Write("settings.ini", c.before);
        // FileWriteResult converts to bool for success, and Failure holds the text that is printed
        // when it fails.
        const FileWriteResult saved = SaveAskInfoOnConnect(path, c.ask);
        ASSERT_TRUE(saved) << c.name << ": " << saved.Failure;
        EXPECT_EQ(ReadBytes(path), c.after) << c.name;
        // Starting from the opposite value proves that the saved file reads back to the saved
        // value.
        s.AskInfoOnConnect = !c.ask;
        ASSERT_TRUE(LoadSettings(s, folder.Path()));
        EXPECT_EQ(s.AskInfoOnConnect.load(), c.ask) << c.name;
    }
}

TEST_F(SettingsFile, SavingTheSwitchWithoutAFileWritesTheDefaultsWithIt) {
    const auto path = folder.Path() / "Deeper" / "BrevRec" / "settings.ini";
    // With no file, the folders are created and the defaults are written with the section added.
    ASSERT_TRUE(SaveAskInfoOnConnect(path, false));
    std::vector<std::string> expected = DefaultSettingsLines();
    // end() - 1 points at the last default line, [END], so the section goes just before it.
    expected.insert(expected.end() - 1, {"[Connect]", "AskDeviceInformation=false"});
    std::string bytes;
    for (const auto& line : expected) bytes += line + "\r\n";
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNotOverwrittenBySavingTheSwitch) {
    const auto path = folder.Path() / "settings.ini";
    std::filesystem::create_directories(path / "inside");
    // The folder at the settings path makes reading fail. Saving then refuses rather than
    // replacing the folder with a new file.
    const FileWriteResult saved = SaveAskInfoOnConnect(path, false);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.Failure.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

TEST_F(SettingsFile, FleetModeIsOnOnlyWhenTheFileSaysTrueAndItsSwitchReadsBack) {
    struct Case {
        const char* name;
        std::string file;
        bool on;
    };
    // Only exactly "true" turns fleet mode on, so "TRUE", "false", a missing section and a header
    // with no line after it all leave it off.
    const std::vector<Case> cases = {
        {"no section", "[FLASHSUG]\r\nA=true\r\n[END]\r\n", false},
        {"true", "[FleetMode]\r\nDownloadEveryDevice=true\r\n[END]\r\n", true},
        {"false", "[FleetMode]\r\nDownloadEveryDevice=false\r\n[END]\r\n", false},
        {"other spelling", "[FleetMode]\r\nDownloadEveryDevice=TRUE\r\n[END]\r\n", false},
        {"header on the last line", "[END]\r\n[FleetMode]\r\n", false},
    };
    for (const auto& c : cases) {
        folder.Write("settings.ini", c.file);
        // The opposite starting value makes each case show that LoadSettings actually set the
        // value.
        s.FleetMode = !c.on;
        ASSERT_TRUE(LoadSettings(s, folder.Path())) << c.name;
        EXPECT_EQ(s.FleetMode.load(), c.on) << c.name;
    }

    // Saved beside the other switch, each keeping the other.
    const auto path = folder.Path() / "settings.ini";
    // The [Connect] section comes first, so the [FleetMode] section is expected after it and
    // before [END].
    folder.Write("settings.ini", "[Connect]\r\nAskDeviceInformation=false\r\n[END]\r\n");
    for (const bool on : {true, false}) {
        const FileWriteResult saved = SaveFleetMode(path, on);
        ASSERT_TRUE(saved) << saved.Failure;
        EXPECT_EQ(ReadBytes(path), std::string("[Connect]\r\nAskDeviceInformation=false\r\n"
                                               "[FleetMode]\r\nDownloadEveryDevice=") +
                                       (on ? "true" : "false") + "\r\n[END]\r\n");
        s.FleetMode = !on;
        // AskInfoOnConnect starts true, so the false read back shows that saving fleet mode kept
        // the [Connect] line.
        s.AskInfoOnConnect = true;
        ASSERT_TRUE(LoadSettings(s, folder.Path()));
        EXPECT_EQ(s.FleetMode.load(), on);
        EXPECT_FALSE(s.AskInfoOnConnect.load());
    }
}

}  // namespace
