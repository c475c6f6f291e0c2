#pragma once
// The language files beside the program: settings/languages.ini (English) and
// one settings/languages.<code>.ini per further language, each naming its
// language in the entry below "[Language]". Which one is loaded: the user's
// choice kept in settings.ini, else the system's language, else English.

#include <filesystem>
#include <string>
#include <vector>

#include "core/SafeFileWrite.h"

inline constexpr const char* kEnglishLanguageCode = "en";

struct LanguageFile {
    std::string Code;            // "en", "de", ...
    std::string Name;            // the file's own name of its language ("Deutsch")
    std::filesystem::path Path;  // the file
};

// The file of a language code: languages.ini for "en", else languages.<code>.ini.
std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder,
                                       const std::string& code);

// Every language file that can be read, English first, the others by code. A
// file without a "[Language]" entry is named by its code.
std::vector<LanguageFile> FindLanguageFiles(const std::filesystem::path& programFolder);

// The code of a system locale name: "de_DE.UTF-8", "de-DE" or "de" give "de";
// "C" and "POSIX" give "" (no language).
std::string LanguageCodeOfLocale(const std::string& locale);

// The language to load: the chosen code when its file is there, else the
// system's language when a file is there for it, else English.
std::string PickLanguage(const std::filesystem::path& programFolder, const std::string& chosen,
                         const std::string& systemLanguage);

// The user's choice in settings.ini: the line below "[UserLanguage]", e.g.
// "Language=de"; "" when there is none.
inline constexpr const char* kLanguageChoiceSection = "[UserLanguage]";
inline constexpr const char* kLanguageChoiceKey = "Language";
std::string LoadLanguageChoice(const std::filesystem::path& settingsFile);

// Keeps the choice in settings.ini, every other line as it was (as
// SaveAskInfoOnConnect does).
FileWriteResult SaveLanguageChoice(const std::filesystem::path& settingsFile,
                                   const std::string& code);
