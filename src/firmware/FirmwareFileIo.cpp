#include "firmware/FirmwareFileIo.h"

#include <string>
#include <system_error>

#include "config/FileTexts.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "core/Ui.h"

bool ReadFirmwareLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
    TextFileLines file = ReadTextLines(path);
    if (!file.Ok()) return false;
    lines = std::move(file.Lines);
    return true;
}

bool WriteLinesWhole(const std::filesystem::path& target, const std::vector<std::string>& lines) {
    try {
        return WriteFileSafely(target, JoinedLines(lines)).Written;
    } catch (...) {
        return false;  // out of memory for the content
    }
}

bool WriteStoreLines(SharedState& s, const std::filesystem::path& target,
                     const std::vector<std::string>& lines) {
    FileWriteOptions own;
    own.followLinks = false;
    FileWriteResult written;
    try {
        written = WriteFileSafely(target, JoinedLines(lines), own);
    } catch (...) {
        written.Failure = "not enough memory";
    }
    if (written) return true;
    s.ui.LogLine(FileText(s.Texts, kOwnFileNotWritten, {Utf8FromPath(target), written.Failure}));
    return false;
}

bool EnsureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}
