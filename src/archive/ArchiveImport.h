#pragma once
// Importing results files (text format and workbooks) into the archive: the
// device from the file's header, every data row with the values the file
// holds, marked as imported. A file is imported whole or not at all: a file
// already imported (the same bytes) is skipped; a file that is no results file,
// names no serial number, cannot be read, or has a data row whose counter, date
// or time cannot be read is refused with its reason (each such row named), and
// nothing of it is stored, so that the mended file is taken later.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveShownValues.h"
#include "archive/ArchiveStore.h"
#include "core/TextTable.h"

struct ArchiveImportedFile {
    std::string File;  // UTF-8
    enum class Outcome : uint8_t { Imported, AlreadyImported, Refused, Failed };
    Outcome Result = Outcome::Refused;
    std::string Reason;  // why it was refused or failed, in words
    int NewRecords = 0;
    int Duplicates = 0;
    // Data rows whose counter, date or time could not be read; the file is then
    // refused. Line: the line of a text file, the row of a workbook's records
    // sheet; Text: the file, the line and why, in words.
    struct UnreadableRow {
        int Line = 0;
        std::string Text;
    };
    std::vector<UnreadableRow> UnreadableRows;
};

struct ArchiveImportSummary {
    int Files = 0;  // files looked at
    int NewRecords = 0;
    int Duplicates = 0;
    int AlreadyImported = 0;
    int Refused = 0;  // refused and failed files
    std::vector<ArchiveImportedFile> PerFile;
    // Set when the archive itself failed (locked, damaged); the import stopped.
    ArchiveError Error;
    bool Cancelled = false;
};

// Called before each file: files done so far, files in all, the next file.
// Returning false stops the import after the files done so far.
using ArchiveImportProgress = std::function<bool(int done, int total, const std::string& file)>;

// The SHA-256 of a file's bytes (hex), as imports are recognised by.
std::string ContentSha256(const std::string& bytes);

// Imports one file. error is set when the archive failed (not the file).
// languages: as for ImportResultsFiles below.
ArchiveImportedFile ImportResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts, const ArchiveOrigin& origin,
                                      ArchiveError& error,
                                      const ShownValueWords* languages = nullptr);

// The files an import of paths takes: a file as named, a folder's results
// files (.csv, .xls, .xlsx, .txt, any case; not its subfolders), sorted by name.
std::vector<std::filesystem::path> ImportFilesOf(const std::vector<std::filesystem::path>& paths);

// Imports files and folders, file by file (each in its own transaction).
// languages: the words of every language a file may have been saved in (see
// ArchiveShownValues); without them a row's mode and result words are read in
// the language of texts only.
ArchiveImportSummary ImportResultsFiles(Archive& archive,
                                        const std::vector<std::filesystem::path>& paths,
                                        const TextTable& texts, const ArchiveOrigin& origin,
                                        const ArchiveImportProgress& progress = {},
                                        const ShownValueWords* languages = nullptr);

// "12 files: 3400 new records, 12 duplicates, 1 files already imported, 2 refused".
std::string ImportSummaryText(const TextTable& texts, const ArchiveImportSummary& summary);
