/*
 * Reads and writes firmware files as whole line lists on top of the core's text reader and safe
 * writer. It also keeps one private image folder per program run in the system's temporary folder.
 * That folder is stored in s.RunImageFolder under InfoLock, so RunImageFolder and
 * RemoveRunImageFolder share it.
 */
#include "firmware/FirmwareFileIo.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "config/FileTexts.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "core/Ui.h"

bool ReadFirmwareLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
    TextFileLines file = ReadTextLines(path);
    // On failure the caller's vector is left as it was; it is replaced only by a whole successful
    // read.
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
    // Store files refuse to be written through a link; WriteLinesWhole keeps the writer's default
    // options instead.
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
    // The creation error is ignored and is_directory decides, so a folder that already existed
    // counts as success.
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

std::filesystem::path RunImageFolder(SharedState& s) {
    namespace fs = std::filesystem;
    {
        std::lock_guard lock(s.InfoLock);
        // Later calls return the folder made by the first successful call.
        if (!s.RunImageFolder.empty()) return s.RunImageFolder;
    }
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (!ec) {
        // A new name each time: create_directory is true only for a folder it
        // made, so nobody else's folder (or link) of that name is ever taken.
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[40];
            // Two 32-bit random values give 16 hex digits; the 30-character name fits the
            // 40-character buffer.
            std::snprintf(name, sizeof name, "brevalon-code-%08x%08x", random(), random());
            const fs::path folder = temp / name;
            if (!fs::create_directory(folder, ec)) continue;
            // Replacing every permission bit with owner_all leaves read, write and enter rights to
            // the owner alone.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
            std::lock_guard lock(s.InfoLock);
            s.RunImageFolder = folder;
            return folder;
        }
    }
    // Reached when the temporary folder is unknown or all 16 names failed; nothing is kept, so the
    // next call tries again.
    s.ui.LogLine(FileText(s.Texts, kOwnFileNotWritten,
                          {Utf8FromPath(temp), ec ? ec.message() : std::string()}));
    return {};
}

void RemoveRunImageFolder(SharedState& s) {
    std::filesystem::path folder;
    {
        std::lock_guard lock(s.InfoLock);
        // The swap under the lock empties the member, so a second call removes nothing and a later
        // RunImageFolder makes a fresh folder.
        folder.swap(s.RunImageFolder);
    }
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}
