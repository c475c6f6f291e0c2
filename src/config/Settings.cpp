#include "config/Settings.h"

#include <array>
#include <system_error>

#include "config/FileTexts.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"
#include "core/Windows1252.h"

const std::vector<std::string>& DefaultSettingsLines() {
    // "flase" is how these two defaults have always been spelled; any text other
    // than "true" switches a step off, so the spelling is kept for compatibility.
    static const std::vector<std::string> lines = {
        "[System]",
        "Project Name=Brevalon Zet&Kovan Update Utility Software",
        "Model Name=Brevalon Zet",
        "[COMM]",
        "Com_Buadrate=115200",
        "Com_Port=COM3",
        "[FLASHSUG]",
        "EraseUserInformation=false",
        "EraseMain=true",
        "VerifyBlank=flase",
        "WriteCode=true",
        "VerifyCode=true",
        "ReadCode=flase",
        "AutomaticReset=true",
        "MCU Type=STM32",
        "[CodePath]",
        "Path=D:",
        "[Debug]",
        "Debug Mode =true",
        "[END]",
    };
    return lines;
}

namespace {

// The settings file lives in the user's own folder: it is written as a new file
// of its own, never through a link or into another file planted at its name.
FileWriteResult WriteSettingsFile(const std::filesystem::path& path,
                                  const std::vector<std::string>& lines) {
    std::vector<std::string> encoded;
    encoded.reserve(lines.size());
    for (const auto& line : lines) encoded.push_back(Utf8ToWindows1252(line));
    FileWriteOptions own;
    own.followLinks = false;
    return WriteFileSafely(path, JoinedLines(encoded), own);
}

std::string AskInfoLine(bool ask) {
    return std::string(kAskInfoKey) + "=" + (ask ? "true" : "false");
}

}  // namespace

bool LoadSettings(SharedState& s, const std::filesystem::path& dataFolder) {
    s.DebugMode.store(false);

    const auto path = dataFolder / "settings.ini";
    TextFileLines file = ReadTextLines(path);
    std::vector<std::string> lines;
    if (file.Ok()) {
        lines = std::move(file.Lines);
    } else {
        // A file that cannot be read counts as a missing one, except that it is
        // not written over: it may hold the user's choices and be readable again
        // later. A failed write still leaves the defaults in effect for this run.
        lines = DefaultSettingsLines();
        if (file.Failure.Problem == TextReadProblem::Missing) {
            std::error_code ec;
            std::filesystem::create_directories(dataFolder, ec);
            const FileWriteResult written = WriteSettingsFile(path, lines);
            if (!written) {
                s.ui.LogLine(
                    FileText(s.Texts, kOwnFileNotWritten, {Utf8FromPath(path), written.Failure}));
            }
        }
    }

    // The switches are taken by position below the header, never by key; a file
    // that ends early leaves the missing switches off and McuType empty.
    const size_t h = static_cast<size_t>(FindSection(lines, "[FLASHSUG]"));
    auto valueAt = [&](size_t k) -> std::string {
        return h + k < lines.size() ? LineValue(lines[h + k]) : std::string();
    };
    const std::array<bool*, 7> switches = {
        &s.Flash.EraseUserInformation, &s.Flash.EraseMain,
        &s.Flash.VerifyBlank,          &s.Flash.WriteCode,
        &s.Flash.VerifyCode,           &s.Flash.ReadCode,
        &s.Flash.AutomaticReset,
    };
    for (size_t k = 0; k < switches.size(); ++k) *switches[k] = valueAt(k) == "true";
    s.Flash.McuType = valueAt(7);

    // Only an explicit "false" turns the request off: it is on for everyone
    // whose file predates the switch.
    const size_t c = static_cast<size_t>(FindSection(lines, kConnectSection));
    s.AskInfoOnConnect.store(c == 0 || c >= lines.size() || LineValue(lines[c]) != "false");
    // Fleet mode downloads without a click: only an explicit "true" turns it on.
    const size_t f = static_cast<size_t>(FindSection(lines, kFleetModeSection));
    s.FleetMode.store(f != 0 && f < lines.size() && LineValue(lines[f]) == "true");
    s.SettingsFile = path;
    return true;
}

FileWriteResult SaveAskInfoOnConnect(const std::filesystem::path& settingsFile, bool ask) {
    return SaveSettingsLine(settingsFile, kConnectSection, AskInfoLine(ask));
}

FileWriteResult SaveFleetMode(const std::filesystem::path& settingsFile, bool on) {
    return SaveSettingsLine(settingsFile, kFleetModeSection,
                            std::string(kFleetModeKey) + "=" + (on ? "true" : "false"));
}

FileWriteResult SaveSettingsLine(const std::filesystem::path& settingsFile,
                                 const std::string& section, const std::string& line) {
    TextFileLines file = ReadTextLines(settingsFile);
    std::vector<std::string> lines;
    if (file.Ok()) {
        lines = std::move(file.Lines);
    } else if (file.Failure.Problem == TextReadProblem::Missing) {
        lines = DefaultSettingsLines();
        std::error_code ec;
        std::filesystem::create_directories(settingsFile.parent_path(), ec);
    } else {
        FileWriteResult refused;
        refused.Failure = file.Failure.Reason;
        return refused;
    }
    const size_t c = static_cast<size_t>(FindSection(lines, section));
    if (c != 0) {
        lines[c] = line;  // a found header never stands on the last line
    } else {
        // A header on the very last line is never found, so the section goes
        // before a closing "[END]" where there is one, else at the end.
        auto at = lines.end();
        if (!lines.empty() && lines.back() == "[END]") at = lines.end() - 1;
        at = lines.insert(at, line);
        lines.insert(at, section);
    }
    std::string content;
    for (const auto& each : lines) content += Utf8ToWindows1252(each) + "\r\n";
    return WriteFileSafely(settingsFile, content);
}

namespace {

// The value of the line below a one-line section; "" when there is none.
std::string OneLineSetting(const std::filesystem::path& settingsFile, const char* section) {
    const TextFileLines file = ReadTextLines(settingsFile);
    if (!file.Ok()) return {};
    const size_t c = static_cast<size_t>(FindSection(file.Lines, section));
    if (c == 0 || c >= file.Lines.size()) return {};
    return LineValue(file.Lines[c]);
}

}  // namespace

std::string ArchiveServerSetting(const std::filesystem::path& settingsFile) {
    return OneLineSetting(settingsFile, kArchiveServerSection);
}

std::string ArchiveSiteSetting(const std::filesystem::path& settingsFile) {
    return OneLineSetting(settingsFile, kArchiveSiteSection);
}

FileWriteResult SaveArchiveSiteSetting(const std::filesystem::path& settingsFile,
                                       const std::string& site) {
    return SaveSettingsLine(settingsFile, kArchiveSiteSection,
                            std::string(kArchiveSiteKey) + "=" + site);
}

FileWriteResult SaveArchiveServerSetting(const std::filesystem::path& settingsFile,
                                         const std::string& address) {
    return SaveSettingsLine(settingsFile, kArchiveServerSection,
                            std::string(kArchiveServerKey) + "=" + address);
}
