#pragma once
// Loading of the configuration while the main window is created.

#include <filesystem>
#include <string>

#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "core/TextLines.h"

struct StartupResult {
    bool LanguageLoaded;  // false: the window reports kLanguageFileMissing and ends
    bool ModelLoaded;     // false: the window reports kModelFileMissing and ends
    // Why a file was not loaded: missing, or there but not usable (a folder, a
    // read error, too large); UnusableFileText tells the user which.
    TextReadFailure LanguageFailure;
    TextReadFailure ModelFailure;
    std::filesystem::path LanguageFile;  // the language file that was read
};

// Reads settings.ini (writing it first when missing), the language file (the
// user's choice, else s.SystemLanguage's, else English) and the
// model file, and puts the port and link state in their start values. A file
// that cannot be read is treated as a missing one; nothing here throws. Both
// files are attempted even when the first is missing, so the window can report
// each of them.
StartupResult LoadConfiguration(SharedState& s, const ProgramPaths& paths);

// What to tell the user about a language or model file that is there but was
// not loaded: its name and why ("is larger than 16777216 bytes"). Empty when
// the file loaded or is simply missing, which the missing-file texts say.
std::string LanguageFileProblemText(const TextTable& texts, const ProgramPaths& paths,
                                    const StartupResult& result);
std::string ModelFileProblemText(const TextTable& texts, const ProgramPaths& paths,
                                 const StartupResult& result);
