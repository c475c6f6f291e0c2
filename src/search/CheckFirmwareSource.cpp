/*
 * Chooses the firmware an update check compares against: a fresh fetch from the server when a
 * fetch step exists, and otherwise or after a failed fetch, the code file loaded by hand, logging
 * its file, model and version.
 */
#include "search/CheckFirmwareSource.h"

#include <mutex>

#include "core/SharedState.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"
#include "firmware/CodeFile.h"
#include "firmware/FirmwareStore.h"
#include "search/UpdateCheckTexts.h"
#include "search/UpdateConversation.h"

bool FirmwareForCheck(SharedState& s, const FirmwareSteps& steps) {
    // Without a fetch step the stored FirmwareFetched stands and the hand-loaded file is never
    // tried.
    if (!steps.UpdateBrevalonfirmwareFromWebsite) return s.FirmwareFetched.load();
    const bool fetched = steps.UpdateBrevalonfirmwareFromWebsite();
    s.FirmwareFetched.store(fetched);
    return fetched || UseHandLoadedCodeFile(s);
}

bool UseHandLoadedCodeFile(SharedState& s) {
    std::filesystem::path file;
    {
        std::lock_guard lock(s.InfoLock);
        file = s.HandLoadedCodeFile;
    }
    // The path is copied under InfoLock and the lock released before the file is read, so the lock
    // is not held across the read.
    if (file.empty() || UseCodeFileForThisRun(s, file) != CodeFileRead::Accepted) return false;
    std::string model, version;
    {
        std::lock_guard lock(s.InfoLock);
        model = s.FirmwareModel;
        version = s.FirmwareVersion;
    }
    s.ui.LogLine(
        FillFormat(Text(s.Texts, kHandLoadedUsedText),
                   {Utf8FromPath(file), ModelNameOf(s.FirmwareModelType.load(), model), version}));
    return true;
}
