/*
 * Sets up the shared state at start from the settings file, the language file and the model table,
 * and turns the two files' load failures into words for the window. LoadConfiguration records each
 * outcome in a StartupResult instead of stopping at the first, so the language file and the model
 * file are both tried. The two ...ProblemText functions read that result afterwards and speak only
 * of a file that is there but could not be used.
 */
#include "config/Startup.h"

#include "config/FileTexts.h"
#include "config/Languages.h"
#include "config/ModelTable.h"
#include "config/Settings.h"
#include "core/TextTable.h"
#include "core/Utf8Path.h"

StartupResult LoadConfiguration(SharedState& s, const ProgramPaths& paths) {
    StartupResult result{};
    s.FirmwareFetched.store(false);
    // Runs first because it sets s.SettingsFile, from which LoadLanguageChoice reads the user's
    // choice; its result is true in every case and is not checked.
    LoadSettings(s, paths.DataFolder);
    // The user's language, else the system's, else English; a chosen file that
    // has gone since leaves the choice in the settings but loads another.
    s.ProgramFolder = paths.ProgramFolder;
    s.LanguageCode =
        PickLanguage(paths.ProgramFolder, LoadLanguageChoice(s.SettingsFile), s.SystemLanguage);
    result.LanguageFile = LanguageFilePath(paths.ProgramFolder, s.LanguageCode);
    result.LanguageLoaded =
        LoadTextTableFile(s.Texts, result.LanguageFile, &result.LanguageFailure);
    result.ModelLoaded = LoadModelTable(s.ModelTable, paths.ProgramFolder, &result.ModelFailure);
    ResetPortState(s);
    s.LinkMode.store(LinkModes::Normal);
    s.SearchTrigger.store(0xFF);  // no search pass until the start-up delay has run
    return result;
}

namespace {

std::string ProblemText(const TextTable& texts, const TextRef& text,
                        const std::filesystem::path& file, bool loaded,
                        const TextReadFailure& failure) {
    // A missing file is left to the missing-file texts, so only a file that is present but
    // unusable gets words here.
    if (loaded || failure.Problem == TextReadProblem::Missing ||
        failure.Problem == TextReadProblem::None)
        return {};
    return FileText(texts, text, {Utf8FromPath(file), failure.Reason});
}

}  // namespace

std::string LanguageFileProblemText(const TextTable& texts, const ProgramPaths& paths,
                                    const StartupResult& result) {
    // With no language file path recorded, the problem is told of languages.ini in the program's
    // settings folder.
    const auto file = result.LanguageFile.empty()
                          ? paths.ProgramFolder / "settings" / "languages.ini"
                          : result.LanguageFile;
    return ProblemText(texts, kLanguageFileUnusable, file, result.LanguageLoaded,
                       result.LanguageFailure);
}

std::string ModelFileProblemText(const TextTable& texts, const ProgramPaths& paths,
                                 const StartupResult& result) {
    return ProblemText(texts, kModelFileUnusable, paths.ProgramFolder / "settings" / "model.ini",
                       result.ModelLoaded, result.ModelFailure);
}
