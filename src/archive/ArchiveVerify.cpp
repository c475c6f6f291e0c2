#include "archive/ArchiveVerify.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "archive/ArchiveRecordValues.h"
#include "archive/ArchiveTexts.h"
#include "results/ResultsFileContent.h"
#include "results/ResultsFormat.h"
#include "results/ResultsSummary.h"

namespace {

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Trim(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return TrimmedCell(std::string(b.constData(), static_cast<size_t>(b.size())));
}

bool Blank(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) {
        return c.find_first_not_of(' ') == std::string::npos;
    });
}

}  // namespace

ArchiveVerification VerifyResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts) {
    ArchiveVerification v;
    const ResultsFileContent content = ReadResultsFileContent(file);
    if (!content.Accepted()) {
        const TextRef& ref = content.Status.Refusal == ResultsRefusal::Unreadable ||
                                     content.Status.Refusal == ResultsRefusal::Missing
                                 ? kArchiveRefusedUnreadable
                                 : kArchiveRefusedNotResults;
        v.Refusal = FillFormat(Text(texts, ref), {content.Status.Reason});
        return v;
    }
    if (!content.Identity.ModelSN || content.Identity.ModelSN->empty()) {
        v.Refusal = Text(texts, kArchiveRefusedNoSerial);
        return v;
    }
    v.Serial = *content.Identity.ModelSN;

    QSqlDatabase& db = archive.Db();
    QSqlQuery device(db);
    device.prepare("SELECT id FROM devices WHERE serial = ?");
    device.addBindValue(Bytes(v.Serial));
    if (!device.exec()) {
        v.Error = ArchiveErrorOf(db, device.lastError(), archive.Name());
        return v;
    }
    if (!device.next()) return v;
    v.DeviceKnown = true;
    const qlonglong deviceId = device.value(0).toLongLong();

    QSqlQuery find(db);
    find.prepare(
        "SELECT shown_mode, shown_result, shown_date, shown_time FROM records"
        " WHERE device_id = ? AND taken = ? AND counter = ?");
    const ShownWords words = ShownWordsOf(texts);
    int row = 0;
    for (const auto& fields : content.Rows) {
        ++row;
        if (Blank(fields)) continue;
        ++v.Rows;
        const auto record = RecordOfFileRow(fields, row, words);
        if (!record) {
            v.Missing.push_back(row);
            continue;
        }
        find.bindValue(0, deviceId);
        find.bindValue(1, static_cast<qlonglong>(PackTaken(record->Date, record->Time)));
        find.bindValue(2, record->Counter);
        if (!find.exec()) {
            v.Error = ArchiveErrorOf(db, find.lastError(), archive.Name());
            return v;
        }
        if (!find.next()) {
            v.Missing.push_back(row);
            continue;
        }
        const bool same = Trim(find.value(0)) == TrimmedCell(record->ShownMode) &&
                          Trim(find.value(1)) == TrimmedCell(record->ShownResult) &&
                          Trim(find.value(2)) == TrimmedCell(record->ShownDate) &&
                          Trim(find.value(3)) == TrimmedCell(record->ShownTime);
        if (!same) v.Differing.push_back(row);
    }
    return v;
}

std::vector<std::string> VerificationLines(const TextTable& texts, const ArchiveVerification& v) {
    if (v.Error.Failed()) return {ArchiveErrorText(texts, v.Error)};
    if (!v.Refusal.empty()) return {v.Refusal};
    if (!v.DeviceKnown) return {FillFormat(Text(texts, kArchiveVerifyNoDevice), {v.Serial})};
    if (v.Match()) return {Text(texts, kArchiveVerifyMatch)};
    std::vector<std::string> lines;
    for (int row : v.Differing)
        lines.push_back(FillFormat(Text(texts, kArchiveVerifyDiffers), {std::to_string(row)}));
    for (int row : v.Missing)
        lines.push_back(FillFormat(Text(texts, kArchiveVerifyMissing), {std::to_string(row)}));
    return lines;
}
