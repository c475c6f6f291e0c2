// The program's files on Windows: the data folder from LOCALAPPDATA with
// backslashes and a user name beyond the ANSI code page, the text files' CR LF,
// and the writer that replaces a file only when the new one is complete.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/ModelTable.h"
#include "config/Settings.h"
#include "core/Paths.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "core/TextTable.h"
#include "core/WindowsApi.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class WindowsFiles : public ::testing::Test {
  protected:
    RecordingUi ui;
    NullComm port;
    SharedState s{ui, port};
    TempFolder folder;

    // A user's local application data folder as Windows writes it: drive,
    // backslashes, and a name in letters of two scripts.
    std::wstring LocalAppData() const {
        return folder.Path().wstring() + L"\\Users\\\u041F\u0451\u0442\u0440 \u00D8degard" +
               L"\\AppData\\Local";
    }
};

TEST_F(WindowsFiles, SettingsGoToBrevRecUnderLocalAppDataWithCrLfLines) {
    const std::wstring local = LocalAppData();
    ScopedEnvironment env(L"LOCALAPPDATA", local.c_str());

    const fs::path dataFolder = DataFolderFrom(LocalAppDataVariable(), "not used");
    EXPECT_EQ(dataFolder.wstring(), local + L"\\BrevRec");
    ASSERT_TRUE(LoadSettings(s, dataFolder));

    // The folder was made with all its missing parents, under the name as typed.
    const fs::path file = fs::path(local + L"\\BrevRec\\settings.ini");
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes, JoinedLines(DefaultSettingsLines()));
    EXPECT_EQ(Count(bytes, "\r\n"), 20u);
    EXPECT_EQ(Count(bytes, "\n"), 20u);  // no line end doubled by a text-mode stream
    EXPECT_EQ(Count(bytes, "\r\r"), 0u);
    EXPECT_TRUE(s.Flash.EraseMain);
    EXPECT_FALSE(s.Flash.VerifyBlank);
    EXPECT_EQ(s.Flash.McuType, "STM32");

    // Read again on the next start, not written anew.
    WriteBytes(file,
               "[FLASHSUG]\r\nA=true\r\nB=false\r\nC=true\r\nD=true\r\nE=true\r\n"
               "F=true\r\nG=true\r\nMCU Type=MSP430\r\n");
    ASSERT_TRUE(LoadSettings(s, dataFolder));
    EXPECT_TRUE(s.Flash.EraseUserInformation);
    EXPECT_FALSE(s.Flash.EraseMain);
    EXPECT_EQ(s.Flash.McuType, "MSP430");
}

TEST_F(WindowsFiles, TheInstalledDataFilesAreReadFromAProgramFolderWithBackslashes) {
    // A program folder under a name with letters beyond the ANSI code page.
    const fs::path program =
        fs::path(folder.Path().wstring() + L"\\Program Files\\\u0411\u0440\u0435\u0432");
    fs::create_directories(program / "settings");
    WriteBytes(program / "settings" / "languages.ini",
               "[Menu]\r\nCaption=Data Manager\r\nUpdate=Check\r\nDownload=Get\r\n");
    WriteBytes(program / "settings" / "model.ini", "[STM32]\r\nType=STM32X\r\nStart=8000000\r\n");

    EXPECT_EQ(ProgramFolderFor(program), program);
    ASSERT_TRUE(LoadTextTable(s.Texts, ProgramFolderFor(program)));
    EXPECT_EQ(s.Texts.Lines, (std::vector<std::string>{"[Menu]", "Caption=Data Manager",
                                                       "Update=Check", "Download=Get"}));
    ASSERT_TRUE(LoadModelTable(s.ModelTable, program));
    EXPECT_EQ(s.ModelTable.size(), 3u);
    EXPECT_EQ(s.ModelTable.back(), "Start=8000000");
}

TEST_F(WindowsFiles, AFileIsReplacedWholeAndNothingIsLeftBeside) {
    const fs::path target = folder.Path() / L"Ergebnisse \u00FC.csv";
    WriteBytes(target, std::string(5000, 'x'));

    const std::string content = "Record,Result\r\n1,0.00\r\n";
    const FileWriteResult written = WriteFileSafely(target, content);
    ASSERT_TRUE(written.Written) << written.Failure;
    EXPECT_EQ(ReadBytes(target), content);

    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    // A new file is made too.
    ASSERT_TRUE(WriteFileSafely(folder.Path() / "new.csv", "a\r\n"));
    EXPECT_EQ(ReadBytes(folder.Path() / "new.csv"), "a\r\n");
}

TEST_F(WindowsFiles, AReadOnlyFileAndAFolderAreRefusedAndKept) {
    const fs::path locked = folder.Path() / "locked.csv";
    WriteBytes(locked, "old");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    const FileWriteResult refused = WriteFileSafely(locked, "new");
    EXPECT_FALSE(refused.Written);
    EXPECT_EQ(refused.Failure, kFailureReadOnly);
    EXPECT_EQ(ReadBytes(locked), "old");
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

    fs::create_directories(folder.Path() / "results.csv");
    const FileWriteResult folderRefused = WriteFileSafely(folder.Path() / "results.csv", "new");
    EXPECT_FALSE(folderRefused.Written);
    EXPECT_EQ(folderRefused.Failure, kFailureFolder);
    EXPECT_TRUE(fs::is_directory(folder.Path() / "results.csv"));
}

TEST_F(WindowsFiles, AFileWithASecondNameIsWrittenInPlaceSoBothNamesKeepTheContent) {
    const fs::path first = folder.Path() / "first.csv";
    const fs::path second = folder.Path() / "second.csv";
    WriteBytes(first, "old content");
    if (!CreateHardLinkW(second.c_str(), first.c_str(), nullptr))
        GTEST_SKIP() << "this file system has no hard links";
    const FileWriteResult written = WriteFileSafely(first, "new");
    ASSERT_TRUE(written.Written) << written.Failure;
    EXPECT_TRUE(written.InPlace);
    EXPECT_EQ(ReadBytes(first), "new");
    EXPECT_EQ(ReadBytes(second), "new");
}

}  // namespace
