/*
 * Turns a list of update runs into three text forms: CSV with a title row, an indented JSON array,
 * and a table aligned with spaces. CSV and the table share the nine cells of Cells and the titles
 * of kTitles, which must stay in the same order. JSON uses its own keys and also writes the device
 * number, the PC name and the user account.
 */
#include "archive/UpdateHistoryExport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>

#include "core/TerminalText.h"

namespace {

// Converts with an explicit length, so the text need not end at a zero byte.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// This order must match kTitles. The code file comes last so that UpdateHistoryTable can drop it
// by removing the last cell.
std::vector<std::string> Cells(const ArchiveUpdateRun& r) {
    return {IsoUtcSeconds(r.StartedAt),
            r.Serial,
            r.Model,
            r.FromVersion,
            r.ToVersion,
            r.Outcome,
            r.FailedStep,
            r.CodeSha256,
            r.CodeFile};
}

const std::vector<std::string> kTitles{"Started",      "Serial",       "Model",
                                       "From version", "To version",   "Outcome",
                                       "Failing step", "Code SHA-256", "Code file"};

}  // namespace

// Formats the seconds in UTC with Qt's ISO date form; for example, 0 gives "1970-01-01T00:00:00Z".
std::string IsoUtcSeconds(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string UpdateHistoryCsv(const std::vector<ArchiveUpdateRun>& runs,
                             const ArchiveCsvStyle& style) {
    std::string out;
    // Cells are joined by the style's separator, each written through CsvCell, and every line ends
    // in CR LF.
    const auto line = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += style.Separator;
            out += CsvCell(cells[i], style);
        }
        out += "\r\n";
    };
    // The title row is written even when runs is empty, so an empty history still gives one line.
    line(kTitles);
    for (const auto& r : runs) line(Cells(r));
    return out;
}

std::string UpdateHistoryJson(const std::vector<ArchiveUpdateRun>& runs) {
    QJsonArray array;
    for (const auto& r : runs) {
        QJsonObject o;
        o["started"] = Q(IsoUtcSeconds(r.StartedAt));
        o["serial"] = Q(r.Serial);
        // Optional fields without a value become JSON null instead of an empty string, while the
        // other fields stay strings even when empty.
        o["device_number"] = r.DeviceNumber.empty() ? QJsonValue() : QJsonValue(Q(r.DeviceNumber));
        o["model"] = Q(r.Model);
        o["from_version"] = r.FromVersion.empty() ? QJsonValue() : QJsonValue(Q(r.FromVersion));
        o["to_version"] = Q(r.ToVersion);
        o["outcome"] = Q(r.Outcome);
        o["failed_step"] = r.FailedStep.empty() ? QJsonValue() : QJsonValue(Q(r.FailedStep));
        o["code_sha256"] = r.CodeSha256.empty() ? QJsonValue() : QJsonValue(Q(r.CodeSha256));
        o["code_file"] = r.CodeFile.empty() ? QJsonValue() : QJsonValue(Q(r.CodeFile));
        o["pc_name"] = Q(r.PcName);
        o["user_account"] = Q(r.UserAccount);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

std::string UpdateHistoryTable(const std::vector<ArchiveUpdateRun>& runs) {
    // The readable table leaves out the code file's path, which is long.
    std::vector<std::vector<std::string>> rows{kTitles};
    // The titles are the first row, so they widen the columns just as any cell does.
    for (const auto& r : runs) rows.push_back(Cells(r));
    for (auto& row : rows) {
        // Removes the code file, the last cell of every row, including the titles' last entry.
        row.pop_back();
        // The device's texts as they may go to a terminal.
        for (auto& cell : row) cell = TerminalText(cell);
    }
    // Counts UTF-16 code units, not bytes, so accented letters count once; characters outside the
    // basic plane count twice.
    const auto width = [](const std::string& text) {
        return static_cast<size_t>(QString::fromStdString(text).size());
    };
    // Sized by the title row, which has as many cells as every run's row.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Each cell but the last is padded to its column's width plus two spaces. For example,
            // a column 12 wide and a cell 7 wide give 7 spaces after the cell.
            if (i + 1 < row.size()) line += std::string(widths[i] - width(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Unlike the CSV's CR LF, table lines end in a plain newline, and padding in front of
        // empty trailing cells has already been trimmed.
        out += line + "\n";
    }
    return out;
}
