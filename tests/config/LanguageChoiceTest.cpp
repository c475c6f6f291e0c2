// Which language file the program loads: the user's choice kept in the
// settings file, else the system's language, else English; and the list of
// language files the settings window offers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/Languages.h"
#include "config/Settings.h"
#include "config/Startup.h"
#include "core/SharedState.h"
#include "support/FileBytes.h"
#include "support/NullComm.h"
#include "support/RecordingUi.h"
#include "support/TempFolder.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class LanguageChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto settings = paths.ProgramFolder / "settings";
        WriteFile(settings / "languages.ini",
                  "\xEF\xBB\xBF[Language]\r\nL0=English\r\n[Menu]\r\nM0=Manager\r\n[END]\r\n");
        WriteFile(settings / "languages.de.ini",
                  "\xEF\xBB\xBF[Language]\r\nL0=Deutsch\r\n[Menu]\r\nM0=Verwalter\r\n[END]\r\n");
        WriteFile(settings / "languages.fr.ini",
                  "\xEF\xBB\xBF[Language]\r\nL0=Fran\xC3\xA7"
                  "ais\r\n[Menu]\r\nM0=Gestionnaire\r\n[END]\r\n");
        WriteFile(settings / "model.ini", "[STM32]\r\n");
    }

    // The caption the main window would show after a start.
    std::string StartAndReadCaption() {
        const StartupResult result = LoadConfiguration(s, paths);
        EXPECT_TRUE(result.LanguageLoaded);
        return SectionText(s.Texts, "[Menu]", 0);
    }

    std::filesystem::path SettingsFile() const { return paths.DataFolder / "settings.ini"; }

    TempFolder folder;
    ProgramPaths paths{folder.Path() / "program", folder.Path() / "data" / "BrevRec"};
    RecordingUi ui;
    NullComm port;
    SharedState s{ui, port};
};

TEST_F(LanguageChoice, StartUpLoadsTheChosenElseTheSystemElseTheEnglishFile) {
    const struct {
        const char* chosen;  // nullptr: nothing kept in the settings file yet
        const char* system;
        const char* caption;
        const char* code;
    } cases[] = {
        {nullptr, "", "Manager", "en"},      // first start, no system language
        {nullptr, "de", "Verwalter", "de"},  // first start on a German system
        {nullptr, "ja", "Manager", "en"},    // no file for the system's language
        {"fr", "de", "Gestionnaire", "fr"},  // the choice wins over the system
        {"en", "de", "Manager", "en"},       // English chosen on a German system
        {"it", "de", "Verwalter", "de"},     // the chosen file has gone
        {"../de", "", "Manager", "en"},      // a choice that names no plain file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen ? c.chosen : "(none)") + " / " + c.system);
        std::filesystem::remove(SettingsFile());
        if (c.chosen != nullptr) ASSERT_TRUE(SaveLanguageChoice(SettingsFile(), c.chosen));
        s.SystemLanguage = c.system;
        EXPECT_EQ(StartAndReadCaption(), c.caption);
        EXPECT_EQ(s.LanguageCode, c.code);
    }
}

TEST_F(LanguageChoice, IsKeptInTheSettingsFileBesideTheOtherSettings) {
    // A first start writes the default settings; the choice is added to them.
    s.SystemLanguage = "";
    StartAndReadCaption();
    ASSERT_TRUE(SaveLanguageChoice(SettingsFile(), "de"));
    EXPECT_EQ(LoadLanguageChoice(SettingsFile()), "de");
    ASSERT_TRUE(SaveLanguageChoice(SettingsFile(), "fr"));  // replaced, not added twice
    EXPECT_EQ(LoadLanguageChoice(SettingsFile()), "fr");

    const std::string bytes = ReadBytes(SettingsFile());
    EXPECT_NE(bytes.find("[FLASHSUG]\r\nEraseUserInformation=false\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[UserLanguage]\r\nLanguage=fr\r\n[END]\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Language=de"), std::string::npos);

    // The flash switches still read as before.
    s.SystemLanguage = "de";
    EXPECT_EQ(StartAndReadCaption(), "Gestionnaire");
    EXPECT_TRUE(s.Flash.EraseMain);
    EXPECT_EQ(s.Flash.McuType, "STM32");
}

TEST_F(LanguageChoice, SettingsFileWithoutAChoiceGivesNone) {
    EXPECT_EQ(LoadLanguageChoice(SettingsFile()), "");            // no file at all
    WriteFile(SettingsFile(), "[System]\r\n[UserLanguage]\r\n");  // header on the last line
    EXPECT_EQ(LoadLanguageChoice(SettingsFile()), "");
}

TEST_F(LanguageChoice, LanguageFilesAreListedByTheirOwnNamesEnglishFirst) {
    WriteFile(paths.ProgramFolder / "settings" / "languages.xx.ini", "[Menu]\r\nM0=x\r\n");
    WriteFile(paths.ProgramFolder / "settings" / "languages.ini.bak", "[Language]\r\nL0=Old\r\n");
    std::vector<std::string> listed;
    for (const LanguageFile& file : FindLanguageFiles(paths.ProgramFolder))
        listed.push_back(file.Code + "=" + file.Name);
    EXPECT_EQ(listed, (std::vector<std::string>{"en=English", "de=Deutsch",
                                                "fr=Fran\xC3\xA7"
                                                "ais",
                                                "xx=xx"}));
}

TEST_F(LanguageChoice, SystemLocaleNamesGiveTheirLanguageCode) {
    EXPECT_EQ(LanguageCodeOfLocale("de_DE"), "de");
    EXPECT_EQ(LanguageCodeOfLocale("fr-CA"), "fr");
    EXPECT_EQ(LanguageCodeOfLocale("es_ES.UTF-8"), "es");
    EXPECT_EQ(LanguageCodeOfLocale("C"), "");
    EXPECT_EQ(LanguageCodeOfLocale("POSIX"), "");
    EXPECT_EQ(LanguageCodeOfLocale("EN"), "en");
}

}  // namespace
