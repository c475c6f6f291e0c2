/*
 * Tests LoadConfiguration. It reads settings.ini from the data folder first and then languages.ini
 * and model.ini from the program's settings folder. It also resets connection and buffer fields in
 * SharedState. It reports through StartupResult which files loaded and why any did not. The
 * problem-text functions turn a failure into a message that names the file and the bound it went
 * over, and give an empty text for a missing file. The tests also cover the boot tick counter and
 * DataFolderFrom. Each TEST_F gets a new fixture and temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "config/Startup.h"
#include "core/Paths.h"
#include "core/SharedState.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"
#include "support/TempFolder.h"

namespace {
// The main window's caption and the logo's web address, as the language file
// places them.
constexpr TextRef kMainCaption{"[Menu]", 0, "", false};
// Text returns this fallback address when no language table is loaded, as checked after the failed
// load below.
constexpr TextRef kHomePage{"[MAINWEBSITE]", 1, "https://www.brevalon.example/"};
}  // namespace

namespace {

class Startup : public ::testing::Test {
  protected:
    RecordingUi ui;
    NullComm port;
    SharedState s{ui, port};
    TempFolder folder;
};

// StepBootTicks(true) adds one and returns the new count, and StepBootTicks(false) sets the count
// to zero. Starting at 0, three steps give 3.
TEST_F(Startup, BootTicksCountUpAndResetToZero) {
    EXPECT_EQ(ReadBootTicks(s), 0);
    EXPECT_EQ(StepBootTicks(s, true), 1);
    EXPECT_EQ(StepBootTicks(s, true), 2);
    EXPECT_EQ(StepBootTicks(s, true), 3);
    EXPECT_EQ(ReadBootTicks(s), 3);
    EXPECT_EQ(StepBootTicks(s, false), 0);
    EXPECT_EQ(ReadBootTicks(s), 0);
}

TEST_F(Startup, MissingLanguageAndModelFilesAreBothReportedAndTheStateIsStillReset) {
    // Neither folder exists yet, so both program files are missing and the settings file must be
    // created.
    const ProgramPaths paths{folder.Path() / "program", folder.Path() / "data" / "BrevRec"};
    // Every field below is set away from its reset value, so each check after the load proves it
    // was reset.
    s.FirmwareFetched = true;
    s.Connected = 1;
    s.PortBaudRate = 9600;
    s.LinkMode = 11;
    s.SearchTrigger = 1;
    s.RxWritePos = 17;
    // Index 1024 is the last byte that is cleared and 1025 is the first one kept, so both sides of
    // the bound are checked.
    s.RxRing[1024] = 0x55;
    s.RxRing[1025] = 0x66;
    s.TxPayload[512] = 0x77;

    const StartupResult result = LoadConfiguration(s, paths);

    EXPECT_FALSE(result.LanguageLoaded);
    EXPECT_FALSE(result.ModelLoaded);
    EXPECT_FALSE(s.Texts.Exists);
    EXPECT_TRUE(s.ModelTable.empty());
    EXPECT_FALSE(s.FirmwareFetched);
    EXPECT_EQ(s.Connected, 0);
    // After the reset the baud rate is 115200 and SearchTrigger is 0xFF, not zero.
    EXPECT_EQ(s.PortBaudRate, 115200);
    EXPECT_EQ(s.LinkMode, 0);
    EXPECT_EQ(s.SearchTrigger, 0xFF);
    EXPECT_EQ(s.RxWritePos, 0);
    EXPECT_EQ(s.RxRing[1024], 0);
    EXPECT_EQ(s.RxRing[1025], 0x66);  // only the first 1025 bytes are cleared
    EXPECT_EQ(s.TxPayload[512], 0);
    // The settings are read first, whatever happens to the other files.
    EXPECT_TRUE(std::filesystem::exists(paths.DataFolder / "settings.ini"));
    EXPECT_EQ(s.Flash.McuType, "STM32");
    // Lookups without a table still work.
    EXPECT_EQ(Text(s.Texts, kHomePage), "https://www.brevalon.example/");
    EXPECT_EQ(Text(s.Texts, kMainCaption), "");
}

TEST_F(Startup, FoldersInPlaceOfTheFilesAreReportedAsMissingFiles) {
    const ProgramPaths paths{folder.Path() / "program", folder.Path() / "data" / "BrevRec"};
    for (const auto& p :
         {paths.DataFolder / "settings.ini", paths.ProgramFolder / "settings" / "languages.ini",
          paths.ProgramFolder / "settings" / "model.ini"}) {
        // Each file path is made a folder with a child, so all three exist but none can be read as
        // a file.
        std::filesystem::create_directories(p / "inside");
    }
    const StartupResult result = LoadConfiguration(s, paths);
    EXPECT_FALSE(result.LanguageLoaded);
    EXPECT_FALSE(result.ModelLoaded);
    EXPECT_EQ(result.LanguageFailure.Problem, TextReadProblem::IsFolder);
    EXPECT_EQ(result.ModelFailure.Problem, TextReadProblem::IsFolder);
    EXPECT_EQ(s.Flash.McuType, "STM32");  // the defaults, as for a missing settings file
    EXPECT_TRUE(s.Flash.EraseMain);
    EXPECT_EQ(s.SearchTrigger, 0xFF);
}

TEST_F(Startup, LanguageAndModelFilesThatAreThereButTooLargeSaySoWithTheirBound) {
    const ProgramPaths paths{folder.Path() / "program", folder.Path() / "BrevRec"};
    const auto languages = paths.ProgramFolder / "settings" / "languages.ini";
    const auto model = paths.ProgramFolder / "settings" / "model.ini";
    std::filesystem::create_directories(languages.parent_path());
    { std::ofstream(languages, std::ios::binary) << "[Menu]\r\n"; }
    // The file is made one byte longer than 16777216 without writing that many bytes.
    std::filesystem::resize_file(languages, 16u * 1024u * 1024u + 1u);  // sparse
    { std::ofstream(model, std::ios::binary) << std::string(1048577, '\n'); }

    const StartupResult result = LoadConfiguration(s, paths);

    EXPECT_FALSE(result.LanguageLoaded);
    EXPECT_FALSE(result.ModelLoaded);
    // Each message names the full path and the exact bound that was passed.
    EXPECT_EQ(LanguageFileProblemText(s.Texts, paths, result),
              "The language file " + languages.string() +
                  " cannot be used (is larger than 16777216 bytes).");
    EXPECT_EQ(ModelFileProblemText(s.Texts, paths, result),
              "The MCU configuration file " + model.string() +
                  " cannot be used (has more than 1048576 lines).");

    // Missing files are told by the missing-file texts instead.
    std::filesystem::remove(languages);
    std::filesystem::remove(model);
    // Once the files are removed, the result shows missing files, for which these texts are empty.
    const StartupResult missing = LoadConfiguration(s, paths);
    EXPECT_EQ(LanguageFileProblemText(s.Texts, paths, missing), "");
    EXPECT_EQ(ModelFileProblemText(s.Texts, paths, missing), "");
}

TEST_F(Startup, TheInstalledFilesLoad) {
    // BREV_SOURCE_DIR is the program folder, so the settings files that ship with the program are
    // loaded.
    const ProgramPaths paths{BREV_SOURCE_DIR, folder.Path() / "BrevRec"};
    const StartupResult result = LoadConfiguration(s, paths);
    EXPECT_TRUE(result.LanguageLoaded);
    EXPECT_TRUE(result.ModelLoaded);
    EXPECT_TRUE(s.Texts.Exists);
    EXPECT_FALSE(s.ModelTable.empty());
    // The caption comes from the real language file and is no longer the empty fallback.
    EXPECT_EQ(Text(s.Texts, kMainCaption), "Brevalon\u00AE Data Manager");
}

TEST(DataFolder, LocalAppDataIsUsedOnlyWhenSetAndNotEmpty) {
    const std::filesystem::path fallback = "/home/user/.local/share/BrevRec";
    // Both an absent value and an empty one give the fallback unchanged. A set value gets BrevRec
    // appended.
    EXPECT_EQ(DataFolderFrom(nullptr, fallback), fallback);
    EXPECT_EQ(DataFolderFrom("", fallback), fallback);
    EXPECT_EQ(DataFolderFrom("/tmp/Local", fallback), std::filesystem::path("/tmp/Local/BrevRec"));
}

}  // namespace
