#pragma once
// Downloads the archive could not take, kept as files in the data folder until
// it can: the command line's download keeps one there instead of dropping it,
// the window program keeps there what it still holds in memory when it ends,
// and both archive what is there the next time they use the archive. A file
// holds the device's values, whether the download was whole, who made it and
// when, and the record lines as received: the archive gets from it what it
// would have got from the download itself.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveStore.h"
#include "core/TextTable.h"

// The folder of held downloads in the data folder.
std::filesystem::path HeldDownloadsFolder(const std::filesystem::path& dataFolder);

// The file's text of a download, and the download again from such a text
// (texts: the words of its shown rows); nothing when the text is not one.
std::string HeldDownloadText(const ArchiveDownload& download);
std::optional<ArchiveDownload> HeldDownloadOf(const std::string& text, const TextTable& texts);

// Keeps the download in a file of the folder; the file, or nothing with why in
// failure.
std::optional<std::filesystem::path> HoldDownload(const std::filesystem::path& dataFolder,
                                                  const ArchiveDownload& download,
                                                  std::string& failure);

struct HeldDownloadsKept {
    int Kept = 0;                         // downloads archived and their files removed
    int Left = 0;                         // files still held afterwards
    ArchiveError Error;                   // why the archive did not take the next one
    std::vector<std::string> Unreadable;  // files that hold no download (left as they are)
};

// Archives the held downloads of the data folder, oldest first, removing each
// file once its download is in; stops at the first the archive refuses.
HeldDownloadsKept KeepHeldDownloads(const std::filesystem::path& dataFolder, const TextTable& texts,
                                    const ArchiveOptions& options = {});
