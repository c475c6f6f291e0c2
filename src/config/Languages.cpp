/*
 * Finds, names and picks the language files in the program's settings folder, and reads or writes
 * the user's choice in settings.ini. A file name languages.<code>.ini is accepted only when its
 * code is made of ASCII letters, underscores and hyphens. English is always languages.ini.
 * PickLanguage builds candidate names from the chosen and system codes and runs them through the
 * same check before trying to read the files.
 */
#include "config/Languages.h"

#include <algorithm>
#include <system_error>

#include "config/Settings.h"
#include "core/TextLines.h"
#include "core/TextTable.h"

namespace {

constexpr const char* kPrefix = "languages.";
constexpr const char* kSuffix = ".ini";

// The code of a file name languages.<code>.ini; "" for any other name.
std::string CodeOfFileName(const std::string& name) {
    const std::string prefix = kPrefix;
    const std::string suffix = kSuffix;
    // The code must hold at least one character: "languages..ini" is exactly as long as prefix and
    // suffix together, so it gives "".
    if (name.size() <= prefix.size() + suffix.size()) return {};
    if (name.compare(0, prefix.size(), prefix) != 0) return {};
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    std::string code = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Only ASCII letters, '_' and '-' are allowed. "languages.pt-BR.ini" gives "pt-BR", while a
    // code containing a dot or a slash gives "".
    const bool plain = std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    });
    return plain ? code : std::string();
}

bool Readable(const std::filesystem::path& file) {
    return ReadTextLines(file).Ok();
}

}  // namespace

std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder,
                                       const std::string& code) {
    const auto folder = programFolder / "settings";
    if (code.empty() || code == kEnglishLanguageCode) return folder / "languages.ini";
    return folder / (kPrefix + code + kSuffix);
}

std::vector<LanguageFile> FindLanguageFiles(const std::filesystem::path& programFolder) {
    std::vector<std::string> codes = {kEnglishLanguageCode};
    std::error_code ec;
    // A missing or unreadable folder ends the loop quietly, leaving English as the only candidate.
    for (std::filesystem::directory_iterator it(programFolder / "settings", ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string code = CodeOfFileName(it->path().filename().string());
        // languages.en.ini is skipped, since English is always read from languages.ini.
        if (!code.empty() && code != kEnglishLanguageCode) codes.push_back(code);
    }
    // Sorting starts at the second entry, so English stays first.
    std::sort(codes.begin() + 1, codes.end());

    std::vector<LanguageFile> found;
    for (const std::string& code : codes) {
        const auto path = LanguageFilePath(programFolder, code);
        TextFileLines file = ReadTextLines(path);
        // Files that cannot be read are left out of the list, English included.
        if (!file.Ok()) continue;
        const int i = FindSection(file.Lines, "[Language]");
        std::string name;
        // A result of 0, or one past the last line, means there is no entry, and the code then
        // names the language.
        if (i > 0 && static_cast<size_t>(i) < file.Lines.size()) name = LineValue(file.Lines[i]);
        found.push_back({code, name.empty() ? code : name, path});
    }
    return found;
}

std::string LanguageCodeOfLocale(const std::string& locale) {
    // Takes everything up to the first '_', '-', '.' or '@', or the whole name when none appears,
    // and lowers ASCII letters: "de_DE.UTF-8" gives "de", and "" gives "".
    const size_t end = locale.find_first_of("_-.@");
    std::string code = locale.substr(0, end);
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    if (code == "c" || code == "posix") return {};
    return code;
}

std::string PickLanguage(const std::filesystem::path& programFolder, const std::string& chosen,
                         const std::string& systemLanguage) {
    // The chosen code is tried before the system's. Each must pass the file-name check and name a
    // readable file.
    for (const std::string& code : {chosen, systemLanguage}) {
        if (!code.empty() && !CodeOfFileName(kPrefix + code + kSuffix).empty() &&
            Readable(LanguageFilePath(programFolder, code)))
            return code;
        // English counts even when languages.ini cannot be read, so a chosen "en" is never passed
        // over for the system language.
        if (code == kEnglishLanguageCode) return code;
    }
    return kEnglishLanguageCode;
}

std::string LoadLanguageChoice(const std::filesystem::path& settingsFile) {
    TextFileLines file = ReadTextLines(settingsFile);
    if (!file.Ok()) return {};
    const size_t c = static_cast<size_t>(FindSection(file.Lines, kLanguageChoiceSection));
    // FindSection's int is cast to size_t, so a negative result also lands past the end and counts
    // as no choice.
    if (c == 0 || c >= file.Lines.size()) return {};
    return LineValue(file.Lines[c]);
}

FileWriteResult SaveLanguageChoice(const std::filesystem::path& settingsFile,
                                   const std::string& code) {
    // Writes the line "Language=<code>" under "[UserLanguage]" through SaveSettingsLine.
    return SaveSettingsLine(settingsFile, kLanguageChoiceSection,
                            std::string(kLanguageChoiceKey) + "=" + code);
}
