/*
 * Brings results files written by the program back into the archive as imported sources.
 * ImportResultsFiles expands folders into their results files through ImportFilesOf and passes
 * each file to ImportResultsFile, reporting progress and stopping on cancel or on a database
 * failure. ImportResultsFile reads and parses a file and refuses it unless it has a serial and
 * every non-blank row reads as a record. It skips a file whose content SHA-256 matches an imported
 * source, and otherwise stores all its records with one StoreSource call. Refusals only describe
 * the file; database failures also fill the caller's ArchiveError.
 */
#include "archive/ArchiveImport.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "archive/ArchiveIntegrityTexts.h"
#include "archive/ArchiveTexts.h"
#include "core/Utf8Path.h"
#include "results/ResultsFileContent.h"
#include "results/ResultsFormat.h"

namespace {

// Larger files are refused by the reader; it is asked for its reason without
// reading them whole.
constexpr uintmax_t kMaxReadBytes = 16 * 1024 * 1024;

// Compares the lowercased extension, so "RESULTS.XLSX" counts; ImportFilesOf uses it only for
// files found inside folders.
bool IsResultsFileName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".csv" || ext == ".xls" || ext == ".xlsx" || ext == ".txt";
}

// False when the file cannot be opened or a read fails; reaching end of file is not a failure.
bool ReadWhole(const std::filesystem::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// True only when the query finds a matching imported source. A query failure fills error and also
// returns false, so a caller must check error before treating false as new, as ImportResultsFile
// does.
bool AlreadyImported(Archive& archive, const std::string& sha, ArchiveError& error) {
    QSqlQuery q(archive.Db());
    q.prepare("SELECT 1 FROM sources WHERE kind = ? AND content_sha256 = ?");
    q.addBindValue(static_cast<int>(ArchiveSourceKind::ImportedFile));
    q.addBindValue(QString::fromStdString(sha));
    if (!q.exec()) {
        error = ArchiveErrorOf(archive.Db(), q.lastError(), archive.Name());
        return false;
    }
    return q.next();
}

// Values the file lacks become empty text or 0.
ArchiveDeviceValues DeviceValuesOf(const ResultsFileIdentity& id) {
    ArchiveDeviceValues d;
    d.Model = id.Model.value_or("");
    // The same device as its downloads: the file writes the serial padded.
    d.Serial = WithoutPadding(id.ModelSN.value_or(""));
    d.SWVer = id.SWVer.value_or("");
    d.Cal.Year = id.CalYear.value_or(0);
    d.Cal.Month = id.CalMonth.value_or(0);
    d.Cal.Day = id.CalDay.value_or(0);
    d.CalCycle = id.CalCycle.value_or(0);
    return d;
}

// "FILE, line 14: the date cannot be read ("31/02")".
std::string UnreadableRowText(const TextTable& texts, const ResultsFileContent& content,
                              const std::string& file, size_t row, FileRowFault fault) {
    // Missing columns read as empty text. The counter is column 0, the date column 3 and the time
    // column 4; a row without a named fault is reported by its time.
    const std::vector<std::string>& fields = content.Rows[row];
    const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    std::string why;
    switch (fault) {
        case FileRowFault::Counter:
            why = FillFormat(Text(texts, kImportRowCounter), {field(0)});
            break;
        case FileRowFault::Date:
            why = FillFormat(Text(texts, kImportRowDate), {field(3)});
            break;
        case FileRowFault::Time:
        case FileRowFault::None:
            why = FillFormat(Text(texts, kImportRowTime), {field(4)});
            break;
    }
    const TextRef& where =
        content.Format == ResultsFileFormat::Workbook ? kImportRowOfWorkbook : kImportRowOfText;
    return FillFormat(Text(texts, where), {file, std::to_string(FileLineOfRow(content, row)), why});
}

}  // namespace

// The digest is written as 64 lowercase hex digits, the form AlreadyImported compares. The same
// bytes under another file name give the same text, so a renamed copy is still found as imported.
std::string ContentSha256(const std::string& bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

namespace {

// What a row's words say, read in every language a file may have been saved
// in: a German "Alkohol" found alcohol on an English PC as well.
void ReadWordsInEveryLanguage(ArchiveRecordValues& record, const ShownValueWords& languages) {
    // A mode found in no language leaves the one RecordOfFileRow read, and an unread result leaves
    // its values as well. For a number, alcohol means any non-zero digit: "0.000" gives false,
    // "0.012" gives true.
    if (const auto mode = ShownModeOf(record.ShownMode, languages)) record.TestMode = mode;
    const ShownResultValue result = ShownResultOf(record.ShownResult, languages);
    switch (result.What) {
        case ShownResultValue::Kind::Yes:
            record.Alcohol = true;
            break;
        case ShownResultValue::Kind::No:
            record.Alcohol = false;
            break;
        case ShownResultValue::Kind::Number:
            record.Unit = result.Unit;
            record.Alcohol = result.Number.find_first_of("123456789") != std::string::npos;
            break;
        case ShownResultValue::Kind::Unread:
            break;
    }
}

}  // namespace

ArchiveImportedFile ImportResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts, const ArchiveOrigin& origin,
                                      ArchiveError& error, const ShownValueWords* languages) {
    ArchiveImportedFile out;
    out.File = Utf8FromPath(file);
    // Cleared first, so a failure left over from an earlier file cannot make this one look failed.
    error = {};
    const auto refuse = [&](std::string reason) {
        out.Result = ArchiveImportedFile::Outcome::Refused;
        out.Reason = std::move(reason);
        return out;
    };

    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    ResultsFileContent content;
    std::string bytes;
    // When the size is unknown or above the limit, the reader opens the file only to learn its
    // refusal. Should it accept the file anyway, the file is still refused as unreadable, so an
    // empty bytes is never hashed.
    if (ec || size > kMaxReadBytes) {
        content = ReadResultsFileContent(file);  // gives the reason without reading it all
        if (content.Accepted()) content.Status = {ResultsRefusal::Unreadable, ec.message()};
    } else if (!ReadWhole(file, bytes)) {
        content.Status = {ResultsRefusal::Unreadable, "cannot be read"};
    } else {
        content = ReadResultsContent(bytes);
    }
    // A file that is not a results file or lacks its number gets one message, and any other
    // refusal the unreadable message. Each shows the reader's reason, or the file's name when
    // there is none.
    if (!content.Accepted()) {
        const ResultsFileStatus& s = content.Status;
        if (s.Refusal == ResultsRefusal::NotResultsFile ||
            s.Refusal == ResultsRefusal::NumberMissing)
            return refuse(FillFormat(Text(texts, kArchiveRefusedNotResults),
                                     {s.Reason.empty() ? out.File : s.Reason}));
        return refuse(FillFormat(Text(texts, kArchiveRefusedUnreadable),
                                 {s.Reason.empty() ? out.File : s.Reason}));
    }
    // An empty serial refuses the file just as a missing one does.
    if (!content.Identity.ModelSN || content.Identity.ModelSN->empty())
        return refuse(Text(texts, kArchiveRefusedNoSerial));

    ArchiveSource source;
    source.Kind = ArchiveSourceKind::ImportedFile;
    source.ContentSha256 = ContentSha256(bytes);
    // Matching bytes end the import here as AlreadyImported, before any row is read and with no
    // records counted.
    if (AlreadyImported(archive, source.ContentSha256, error)) {
        out.Result = ArchiveImportedFile::Outcome::AlreadyImported;
        return out;
    }
    if (error.Failed()) {
        out.Result = ArchiveImportedFile::Outcome::Failed;
        out.Reason = error.Detail;
        return out;
    }

    source.Device = DeviceValuesOf(content.Identity);
    source.Origin = origin;
    source.FileName = out.File;
    source.Complete = true;
    const ShownWords words = ShownWordsOf(texts);
    // The empty row of a file without records is no test.
    const auto blank = [](const std::vector<std::string>& row) {
        return std::all_of(row.begin(), row.end(), [](const std::string& c) {
            return c.find_first_not_of(' ') == std::string::npos;
        });
    };
    for (size_t row = 0; row < content.Rows.size(); ++row) {
        const std::vector<std::string>& fields = content.Rows[row];
        if (blank(fields)) continue;
        FileRowFault fault = FileRowFault::None;
        // The row number passed is one-based. When no record comes back, fault tells which field
        // failed, for the message.
        if (auto record = RecordOfFileRow(fields, static_cast<int>(row) + 1, words, &fault)) {
            if (languages) ReadWordsInEveryLanguage(*record, *languages);
            source.Records.push_back(std::move(*record));
        } else
            out.UnreadableRows.push_back({FileLineOfRow(content, row),
                                          UnreadableRowText(texts, content, out.File, row, fault)});
    }
    // A file stored without some of its rows would count as imported, and the
    // mended file would then only add what was missing as a second source:
    // nothing of it is stored until every row can be read.
    if (!out.UnreadableRows.empty())
        return refuse(FillFormat(Text(texts, kImportRowsRefused),
                                 {std::to_string(out.UnreadableRows.size())}));
    source.RecordCount = static_cast<int>(source.Records.size());

    // All records go in with one StoreSource call, whose NewRecords and Duplicates are passed on.
    const ArchiveStoreResult stored = StoreSource(archive, source);
    if (stored.Error.Failed()) {
        error = stored.Error;
        out.Result = ArchiveImportedFile::Outcome::Failed;
        out.Reason = stored.Error.Detail;
        return out;
    }
    out.Result = ArchiveImportedFile::Outcome::Imported;
    out.NewRecords = stored.NewRecords;
    out.Duplicates = stored.Duplicates;
    return out;
}

// A path that is not a folder, even one that does not exist, is passed on whatever its extension,
// so ImportResultsFile refuses it with a reason. A folder adds only its own regular files with a
// results extension, not those of subfolders, sorted by path. The order of paths is kept.
std::vector<std::filesystem::path> ImportFilesOf(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> files;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!std::filesystem::is_directory(p, ec)) {
            files.push_back(p);
            continue;
        }
        std::vector<std::filesystem::path> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(p, ec)) {
            std::error_code fileEc;
            if (entry.is_regular_file(fileEc) && IsResultsFileName(entry.path()))
                inFolder.push_back(entry.path());
        }
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    return files;
}

// progress gets the index of the file about to be read and the total, and returning false cancels
// before that file. A last call with index equal to total and an empty name comes only when every
// file was tried. A database failure stops the loop once its file is recorded, while refusals do
// not.
ArchiveImportSummary ImportResultsFiles(Archive& archive,
                                        const std::vector<std::filesystem::path>& paths,
                                        const TextTable& texts, const ArchiveOrigin& origin,
                                        const ArchiveImportProgress& progress,
                                        const ShownValueWords* languages) {
    ArchiveImportSummary summary;
    const std::vector<std::filesystem::path> files = ImportFilesOf(paths);
    const int total = static_cast<int>(files.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total, Utf8FromPath(files[i]))) {
            summary.Cancelled = true;
            break;
        }
        ArchiveError error;
        ArchiveImportedFile file =
            ImportResultsFile(archive, files[i], texts, origin, error, languages);
        ++summary.Files;
        summary.NewRecords += file.NewRecords;
        summary.Duplicates += file.Duplicates;
        if (file.Result == ArchiveImportedFile::Outcome::AlreadyImported) ++summary.AlreadyImported;
        // Refused counts failed files as well.
        if (file.Result == ArchiveImportedFile::Outcome::Refused ||
            file.Result == ArchiveImportedFile::Outcome::Failed)
            ++summary.Refused;
        summary.PerFile.push_back(std::move(file));
        if (error.Failed()) {
            summary.Error = error;
            break;
        }
    }
    if (progress && !summary.Cancelled && !summary.Error.Failed()) progress(total, total, {});
    return summary;
}

// The summary text's five places are filled in order: files, new records, duplicates, already
// imported, refused.
std::string ImportSummaryText(const TextTable& texts, const ArchiveImportSummary& s) {
    return FillFormat(
        Text(texts, kArchiveImportSummary),
        {std::to_string(s.Files), std::to_string(s.NewRecords), std::to_string(s.Duplicates),
         std::to_string(s.AlreadyImported), std::to_string(s.Refused)});
}
