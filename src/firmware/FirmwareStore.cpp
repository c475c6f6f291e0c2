/*
 * Keeps each model's firmware code file in the per-user store and makes one of them the current
 * firmware. A load prefers the store's copy and seeds the store from the factory folder the first
 * time. The web update downloads each listed file into the updates folder, reads it, then files
 * it. The Reload button reads a chosen file and files it once it is accepted, while a command-line
 * file gets a run-only image folder and is never filed. Every path ends in ReadCodeFile, which
 * sets the current firmware; names from the list file are checked before they become paths.
 */
#include "firmware/FirmwareStore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <vector>

#include "config/Models.h"
#include "core/SharedState.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/WebAccess.h"
#include "firmware/CodeFile.h"
#include "firmware/FirmwareFileIo.h"
#include "firmware/FirmwareTexts.h"

namespace {

bool FileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsReservedDeviceName(std::string_view name) {
    // Windows takes these as devices whatever extension follows.
    const std::string base = Upper(name.substr(0, name.find('.')));
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
    // Exactly one digit must follow COM or LPT: "LPT9" is reserved, but "COM10", at five
    // characters, is not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '0' && base[3] <= '9';
}

// The model type an accepted file was filed under: that of its own first line.
uint8_t ModelTypeOfFile(const std::vector<std::string>& lines) {
    // Callers pass lines that ReadCodeFile accepted, so at least 10 lines exist; the empty check
    // only guards the index.
    return lines.empty() ? 0 : static_cast<uint8_t>(ModelTypeOf(ColonValue(lines[0])));
}

// What the user can do something about: a server too slow to finish, or an
// address that names no file to copy.
void LogWhyItFailed(SharedState& s, const std::string& fileName, const DownloadEnd& end) {
    // Other problems add nothing beyond the unreachable line the caller has already logged.
    switch (end.Problem) {
        case DownloadProblem::TooSlow:
            s.ui.LogLine(FillFormat(Text(s.Texts, kDownloadTooSlow),
                                    {fileName, std::to_string(end.DeadlineSeconds)}));
            break;
        case DownloadProblem::NotAFile:
            s.ui.LogLine(FillFormat(Text(s.Texts, kDownloadNotAFile), {fileName}));
            break;
        default:
            break;
    }
}

}  // namespace

WebsiteEntry SplitWebsiteEntry(const std::string& line) {
    const auto eq = line.find('=');
    // Without an '=' the whole line becomes the address and the file name is empty, which
    // IsPlainFileName then refuses.
    if (eq == std::string::npos) return {"", line};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        // Bytes of 0x80 and above pass, so names with UTF-8 characters stay allowed.
        if (std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    return !IsReservedDeviceName(name);
}

bool StoreModelFirmware(SharedState& s, const std::filesystem::path& source, uint8_t modelType) {
    if (!s.Firmware.Configured()) return false;
    std::vector<std::string> lines;
    // The source is read again from disk rather than taken from the caller's lines, so what is
    // filed is the file as it now stands.
    if (!ReadFirmwareLines(source, lines)) return false;
    if (!EnsureFolder(s.Firmware.Store)) return false;
    return WriteStoreLines(s, s.Firmware.Store / CodeFileName(modelType), lines);
}

FirmwareLoad LoadModelFirmware(SharedState& s, uint8_t modelType) {
    if (!s.Firmware.Configured()) return FirmwareLoad::Missing;
    const std::string name = CodeFileName(modelType);
    const std::filesystem::path storeFile = s.Firmware.Store / name;
    std::vector<std::string> lines;
    std::filesystem::path read = storeFile;
    // The store's copy wins whenever one exists; the factory folder is used only before the first
    // copy.
    if (FileExists(storeFile)) {
        // A failed read leaves lines empty, and ReadCodeFile then rejects it as too short.
        ReadFirmwareLines(storeFile, lines);
    } else {
        const std::filesystem::path factoryFile = s.Firmware.FactoryFolder / name;
        if (!FileExists(factoryFile)) return FirmwareLoad::Missing;
        ReadFirmwareLines(factoryFile, lines);
        // From now on the store's copy is the one used. Should it fail to be
        // written, the factory lines still make the firmware current for now.
        if (EnsureFolder(s.Firmware.Store)) WriteStoreLines(s, storeFile, lines);
        // The message of a Stopped reading then names the factory file, which is the one actually
        // read.
        read = factoryFile;
    }
    switch (ReadCodeFile(s, lines, Utf8FromPath(read))) {
        case CodeFileRead::Accepted:
            return FirmwareLoad::Loaded;
        case CodeFileRead::Stopped:
            return FirmwareLoad::Stopped;
        case CodeFileRead::Rejected:
            break;
    }
    return FirmwareLoad::Rejected;
}

std::optional<std::string> StoredFirmwareVersion(const FirmwarePlaces& places, int modelType) {
    // ModelOfType checks the model number before it is turned into a file name.
    if (!places.Configured() || ModelOfType(modelType) == nullptr) return std::nullopt;
    const std::string name = CodeFileName(modelType);
    std::filesystem::path file = places.Store / name;
    if (!FileExists(file)) file = places.FactoryFolder / name;
    std::vector<std::string> lines;
    if (!FileExists(file) || !ReadFirmwareLines(file, lines)) return std::nullopt;
    // An accepted file has at least 10 lines, so lines[0] and lines[1] exist. The model check
    // keeps a file filed under another model's name from answering.
    if (!DecodeCodeFile(lines).Accepted() || ModelTypeOf(ColonValue(lines[0])) != modelType)
        return std::nullopt;
    return ColonValue(lines[1]);
}

bool UpdateBrevalonfirmwareFromWebsite(SharedState& s) {
    Ui& ui = s.ui;
    ui.LogLine(Text(s.Texts, kCheckingForUpdates));
    if (s.web == nullptr || !s.web->InternetConnected() || !s.web->NetworkPresent()) {
        ui.LogLine(Text(s.Texts, kNoInternet));
        return false;
    }
    std::vector<std::string> list;
    if (!s.Firmware.Configured() || !FileExists(s.Firmware.ListFile) ||
        !ReadFirmwareLines(s.Firmware.ListFile, list)) {
        ui.LogLine(Text(s.Texts, kListFileMissing));
        return false;
    }
    const std::filesystem::path downloads = s.Firmware.Store / "updates";
    EnsureFolder(downloads);  // a folder that cannot be made fails every download below

    // i starts on the section's header line; the loop advances before reading, so the first entry
    // is the line after it.
    size_t i = static_cast<size_t>(FindSection(list, "[MAINWEBSITE]"));
    bool result = false;
    // Running out of lines without "[end]" ends the run quietly with the last outcome. An empty
    // section leaves result false and logs no success line.
    while (i + 1 < list.size()) {
        ++i;
        const std::string& line = list[i];
        if (line == "[end]") {
            if (result) ui.LogLine(Text(s.Texts, kAllFirmwaresDownloaded));
            break;
        }
        const WebsiteEntry entry = SplitWebsiteEntry(line);
        // A name that is not a plain file name could reach outside the download
        // folder; it fails like a download that failed.
        const bool plain = IsPlainFileName(entry.FileName);
        const std::filesystem::path target = downloads / PathFromUtf8(entry.FileName);
        const DownloadEnd end = plain ? s.web->Download(entry.Url, target) : DownloadEnd{};
        if (!end.Ok()) {
            ui.LogLine(Text(s.Texts, kServerUnreachable));
            LogWhyItFailed(s, entry.FileName, end);
            result = false;
            break;
        }
        std::vector<std::string> lines;
        ReadFirmwareLines(target, lines);
        // Each accepted file becomes the current firmware as it is read, so after a full run the
        // last entry's file is current.
        if (ReadCodeFile(s, lines, Utf8FromPath(target)) != CodeFileRead::Accepted) {
            result = false;  // the file stays in the download folder, not filed
            break;
        }
        // The model comes from the file's own first line, not from the name the list gives it.
        if (!StoreModelFirmware(s, target, ModelTypeOfFile(lines))) {
            result = false;
            break;
        }
        result = true;
    }
    return result;
}

CodeFileRead UseCodeFileForThisRun(SharedState& s, const std::filesystem::path& file) {
    std::vector<std::string> lines;
    if (!FileExists(file) || !ReadFirmwareLines(file, lines)) return CodeFileRead::Rejected;
    // Its image goes beside the store, never into it: the store's image is what
    // a later run of the store's own firmware flashes.
    const std::filesystem::path folder = RunImageFolder(s);
    // Without a run folder nothing is read, so the store's image stays as it was.
    if (folder.empty()) return CodeFileRead::Rejected;
    return ReadCodeFile(s, lines, Utf8FromPath(file), folder);
}

void LoadFirmwareAtCreation(SharedState& s) {
    // The settings window starts with the ZET's firmware as the current one.
    switch (LoadModelFirmware(s, kZetModel)) {
        case FirmwareLoad::Loaded:
        case FirmwareLoad::Stopped:  // its message has been shown
            return;
        case FirmwareLoad::Missing:
            s.ui.LogLine(kCopyCodeMissing);
            return;
        case FirmwareLoad::Rejected:
            s.ui.Beep();
            s.ui.MessageBox(kCopyCodeMissing);
            return;
    }
}

bool ReloadCopyCode(SharedState& s, const std::filesystem::path& file,
                    const std::function<void(const std::string&)>& showPath) {
    Ui& ui = s.ui;
    if (!FileExists(file)) {
        ui.Beep();
        ui.MessageBox(Text(s.Texts, kReloadFileError));
        return false;
    }
    ui.ClearCodeFileList();
    std::error_code ec;
    // If absolute fails, the path as given is shown and remembered instead.
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    if (showPath) showPath(Utf8FromPath(ec ? file : full));
    std::vector<std::string> lines;
    // A failed read gives empty lines, which the reader rejects, so it ends with the failed line.
    ReadFirmwareLines(file, lines);
    const CodeFileRead read = ReadCodeFile(s, lines, Utf8FromPath(file));
    if (read == CodeFileRead::Stopped) return false;  // told in its own box
    // An accepted file that cannot be filed still ends as a failure here, although reading it has
    // already made it the current firmware.
    if (read == CodeFileRead::Accepted && StoreModelFirmware(s, file, ModelTypeOfFile(lines))) {
        ui.AddCodeFileLine(Text(s.Texts, kCopyCodeLoaded));
        {
            std::lock_guard lock(s.InfoLock);
            // Remembered only when the file was both accepted and filed.
            s.HandLoadedCodeFile = ec ? file : full;
        }
        return true;
    }
    ui.AddCodeFileLine(Text(s.Texts, kCopyCodeFailed));
    return false;
}
