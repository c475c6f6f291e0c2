/*
 * Saves and opens results files. SaveResultsFile can first write a diagnostic copy of the raw
 * record lines. It asks before replacing an existing file under the chosen name and builds the
 * content once, as a workbook or as text. It then writes with the Keep option unless replacing was
 * confirmed, and for offered names it steps through numbered names. Opening goes through
 * OpenResultsFile (the existence check), ReadResultsFile (reading) and ShowResultsFile.
 * ShowResultsFile logs the header, handles any refusal, copies the file's identity into DeviceInfo
 * under InfoLock and builds the grid.
 */
#include "results/ResultsFile.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <system_error>

#include "config/Models.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TextLines.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"
#include "results/ResultsFileNames.h"
#include "results/ResultsTexts.h"

namespace {

constexpr std::string_view kOpenRule = "-------------------------------------";
constexpr std::string_view kFormatError = "File format error!";
constexpr std::string_view kReadError = "File read error! ";

// The overwrite question: the format text with its "%s" standing for the file
// name ("%%" stands for one "%").
std::string WithFileName(const std::string& format, const std::string& fileName) {
    std::string text;
    bool named = false;
    // Only the first "%s" is replaced; any later "%s" and a lone "%" at the end are copied as they
    // are. Example: "Replace %s (100%%)?" with "a.csv" gives "Replace a.csv (100%)?".
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's' && !named) {
                text += fileName;
                named = true;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

std::string FullFileName(const std::filesystem::path& path) {
    std::error_code ec;
    // If absolute() fails, the name is shown as it was given.
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return Utf8FromPath(ec ? path : full);
}

ResultsSave ReportSaveFailure(SharedState& s, std::string failure) {
    s.ui.Beep();
    s.ui.MessageBox(Text(s.Texts, kWarningSaveFailed));
    ResultsSave save;
    save.Failure = std::move(failure);
    return save;
}

// The reading failed or the file is beyond what the grid takes: the reason in
// the log, then the box of the open failures.
void ReportReadFailure(SharedState& s, const std::string& fileName, const std::string& reason) {
    s.ui.LogLine(std::string(kReadError) + fileName + ": " + reason);
    s.ui.Beep();
    s.ui.MessageBox(Text(s.Texts, kWarningFileMissing));
}

}  // namespace

std::string ResultsFileName(const std::string& chosen) {
    // Matches ".csv" or ".xls" anywhere in the name, so "data.csv.bak" and "book.xlsx" stay
    // unchanged, while "report" becomes "report.csv".
    if (chosen.find(".csv") != std::string::npos || chosen.find(".xls") != std::string::npos)
        return chosen;
    return chosen + ".csv";
}

bool SavesAsWorkbook(const std::string& fileName) {
    // Only names ending in ".xlsx" are saved as a workbook; a name ending in ".xls" gets the text
    // content.
    constexpr std::string_view kWorkbook = ".xlsx";
    return fileName.size() >= kWorkbook.size() &&
           fileName.compare(fileName.size() - kWorkbook.size(), kWorkbook.size(), kWorkbook) == 0;
}

ResultsSave SaveResultsFile(SharedState& s, const std::string& chosenName, const ResultsGrid& grid,
                            const std::tm& savedAt, ResultsNaming naming) {
    if (s.DebugMode.load()) {
        // Diagnostic copy of the raw record lines under the name as chosen.
        std::vector<std::string> recordLines;
        {
            // The record lines are copied under the lock, and the file is written after the lock
            // is released.
            std::lock_guard lock(s.InfoLock);
            if (s.RecordLines) recordLines = *s.RecordLines;
        }
        const FileWriteResult copy =
            WriteFileSafely(PathFromUtf8(chosenName), JoinedLines(recordLines));
        // A failed diagnostic copy stops the save before the results are written.
        if (!copy) {
            ResultsSave failed = ReportSaveFailure(s, copy.Failure);
            failed.FileName = ResultsFileName(chosenName);
            return failed;
        }
    }

    // Nothing is replaced that the user did not agree to replace: the file is
    // given its name only while the name is free, and a file that takes the
    // name meanwhile is asked about like one that was there before. An offered
    // name moves on to the next free one ("-2", "-3") instead.
    auto ask = [&](const std::filesystem::path& target) {
        const std::string question =
            WithFileName(Text(s.Texts, kWarningOverwrite), FullFileName(target));
        return s.ui.Question(question, true) == Answer::Yes;
    };
    auto declined = [](const std::string& name) {
        ResultsSave result;
        result.Result = ResultsSave::Outcome::Declined;
        result.FileName = name;
        return result;
    };
    // A file there already is asked about before anything is made.
    bool confirmed = false;
    // Only a chosen name is asked about up front; an existing folder of that name is not asked
    // about here.
    if (naming == ResultsNaming::Chosen) {
        const std::string name = ResultsFileName(chosenName);
        const std::filesystem::path target = PathFromUtf8(name);
        std::error_code ec;
        if (std::filesystem::exists(target, ec) && !std::filesystem::is_directory(target, ec)) {
            if (!ask(target)) return declined(name);
            confirmed = true;
        }
    }

    std::string content;
    // The content is built once, before the loop, so every numbered attempt writes the same bytes.
    if (SavesAsWorkbook(ResultsFileName(chosenName))) {
        WorkbookBytes book = WriteResultsWorkbook(grid, s.InfoSnapshot(), savedAt);
        if (!book) {
            ResultsSave failed = ReportSaveFailure(s, book.Failure);
            failed.FileName = ResultsFileName(chosenName);
            return failed;
        }
        content = std::move(book.Bytes);
    } else {
        content = WriteResultsText(grid, s.InfoSnapshot(), savedAt);
    }

    FileWriteOptions keep;
    keep.existing = FileWriteOptions::Existing::Keep;
    constexpr int kNumberedNames = 1000;
    // With Chosen naming the loop body always returns on its first pass. Only Offered naming
    // continues, trying NumberedName(chosenName, n) for n from 1 to 1000.
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string name = ResultsFileName(
            naming == ResultsNaming::Offered ? NumberedName(chosenName, n) : chosenName);
        const std::filesystem::path target = PathFromUtf8(name);
        // Until the user has confirmed, the Keep option makes an existing file come back as Exists
        // instead of being replaced.
        FileWriteResult written =
            WriteFileSafely(target, content, confirmed ? FileWriteOptions{} : keep);
        if (written.Exists && naming == ResultsNaming::Offered) continue;
        // With Chosen naming, this means a file took the name after the earlier check.
        if (written.Exists) {
            // Only a file is replaced, so only a file asks; a folder of the name fails.
            std::error_code ec;
            if (std::filesystem::is_directory(target, ec)) {
                written = FileWriteResult();
                written.Failure = std::string(kFailureFolder);
            } else {
                if (!ask(target)) return declined(name);
                // The second write uses default options, as the user has agreed to replace the
                // file.
                written = WriteFileSafely(target, content);
            }
        }
        if (!written) {
            ResultsSave failed = ReportSaveFailure(s, written.Failure);
            failed.FileName = name;
            return failed;
        }
        ResultsSave saved;
        saved.Result = ResultsSave::Outcome::Saved;
        saved.FileName = name;
        return saved;
    }
    // Reached only when all 1000 numbered names are taken.
    ResultsSave failed = ReportSaveFailure(s, std::string(kFailureExists));
    failed.FileName = ResultsFileName(chosenName);
    return failed;
}

ResultsFileStatus OpenResultsFile(SharedState& s, const std::string& chosenName, ResultsGrid& grid,
                                  std::string* savedAt) {
    const std::filesystem::path path = PathFromUtf8(chosenName);
    std::error_code ec;
    // A folder of that name counts as missing.
    const bool exists =
        std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
    if (!exists) {
        s.ui.Beep();
        s.ui.MessageBox(Text(s.Texts, kWarningFileMissing));
        return {ResultsRefusal::Missing, "does not exist"};
    }
    return ReadResultsFile(s, chosenName, grid, savedAt);
}

ResultsFileStatus ReadResultsFile(SharedState& s, const std::string& fileName, ResultsGrid& grid,
                                  std::string* savedAt) {
    return ShowResultsFile(s, fileName, ReadResultsFileContent(PathFromUtf8(fileName)), grid,
                           savedAt);
}

ResultsFileStatus ShowResultsFile(SharedState& s, const std::string& fileName,
                                  ResultsFileContent content, ResultsGrid& grid,
                                  std::string* savedAt) {
    s.ui.LogLine(std::string(kOpenRule));
    s.ui.LogLine(fileName);
    for (const auto& line : content.HeaderLines) s.ui.LogLine(line);
    // For NotResultsFile, Missing, Unreadable and NumberMissing, the function returns before the
    // grid, savedAt or DeviceInfo are changed.
    switch (content.Status.Refusal) {
        case ResultsRefusal::None:
            break;
        case ResultsRefusal::NotResultsFile:
            s.ui.LogLine(std::string(kFormatError));
            return content.Status;
        case ResultsRefusal::Missing:
        case ResultsRefusal::Unreadable:
            ReportReadFailure(s, fileName, content.Status.Reason);
            return content.Status;
        case ResultsRefusal::NumberMissing:
            return content.Status;  // a silent stop: the log shows the line it stopped at
    }
    {
        std::lock_guard lock(s.InfoLock);
        content.Identity.ApplyTo(s.DeviceInfo);
    }
    // The status is copied before content is moved into ResultsGridOf.
    const ResultsFileStatus status = content.Status;
    // savedAt is optional; it gets an empty string when the file holds no save time.
    if (savedAt) *savedAt = content.SavedAt.value_or(std::string());
    grid = ResultsGridOf(std::move(content), Text(s.Texts, kTitleNumber));
    return status;
}
