#include "archive/ArchiveRecordInsert.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <string>

namespace {

// Each number of a row takes kWidth bytes: right-aligned decimal digits, or
// blanks only for a number that is absent (NULL).
constexpr int kWidth = 20;
// Numbers of a row: 17 record values, then start (from 1) and length of each
// of the 5 byte fields in the batch's byte string.
constexpr int kRecordNumbers = 17;
constexpr int kByteFields = 5;
constexpr int kRowNumbers = kRecordNumbers + 2 * kByteFields;
constexpr int kRowWidth = kRowNumbers * kWidth;

// The batch's values: the numbers of each row at fixed places, and the byte
// fields of all rows one after another.
class Batch {
  public:
    void Clear() {
        numbers_.clear();
        bytes_.clear();
        rows_ = 0;
    }
    int Rows() const { return rows_; }

    void Add(const ArchiveRecordValues& r) {
        ++rows_;
        Number(r.SourceRow);
        Number(r.Counter);
        Number(PackTaken(r.Date, r.Time));
        Number(r.Date.Year);
        Number(int(r.Date.Month));
        Number(int(r.Date.Day));
        Number(int(r.Time.Hour));
        Number(int(r.Time.Mintue));
        Number(int(r.Time.Second));
        Maybe(r.ModeByte);
        Maybe(r.Reading);
        Maybe(r.SecondReading);
        Maybe(r.Temperature);
        Maybe(r.Slope);
        Maybe(r.TestMode ? std::optional<int>(int(*r.TestMode)) : std::nullopt);
        Maybe(r.Unit ? std::optional<int>(int(*r.Unit)) : std::nullopt);
        Maybe(r.Alcohol ? std::optional<int>(*r.Alcohol ? 1 : 0) : std::nullopt);
        Piece(r.FreeText ? &*r.FreeText : nullptr);
        Piece(&r.ShownMode);
        Piece(&r.ShownResult);
        Piece(&r.ShownDate);
        Piece(&r.ShownTime);
    }

    // Never a null byte string: the driver would bind it as NULL.
    QVariant Numbers() const { return QByteArray(numbers_.data(), qsizetype(numbers_.size())); }
    QVariant Bytes() const { return QByteArray(bytes_.data(), qsizetype(bytes_.size())); }

  private:
    void Number(long long v) {
        // Right-aligned: digits from the end, the sign before them, blanks.
        char text[kWidth];
        int at = kWidth;
        unsigned long long magnitude =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            text[--at] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (v < 0) text[--at] = '-';
        while (at > 0) text[--at] = ' ';
        numbers_.append(text, kWidth);
    }
    void Maybe(const std::optional<int>& v) {
        if (v)
            Number(*v);
        else
            numbers_.append(kWidth, ' ');
    }
    // An absent byte field has no start and no length (it stays NULL).
    void Piece(const std::string* s) {
        if (!s) {
            numbers_.append(2 * kWidth, ' ');
            return;
        }
        Number(static_cast<long long>(bytes_.size()) + 1);
        Number(static_cast<long long>(s->size()));
        bytes_ += *s;
    }

    std::string numbers_;
    std::string bytes_;
    int rows_ = 0;
};

// Reads the rows of a batch back, row x of 0 .. :rows - 1 in order: a number
// is cut from its place and read as an integer, blanks are NULL; a byte field
// is cut from the byte string (a zero-length cut stays an empty byte string).
// WHERE true keeps the upsert clause apart from the SELECT.
QString Statement() {
    const auto at = [](int n, int offset = 1) {
        return QString("x * %1 + %2").arg(kRowWidth).arg(n * kWidth + offset);
    };
    const auto number = [&](int n) {
        return QString("CAST(substr(:numbers, %1, %2) AS INTEGER)").arg(at(n)).arg(kWidth);
    };
    const auto absent = [&](int n) {
        return QString("substr(:numbers, %1, 1) = x'20'").arg(at(n, kWidth));
    };
    QStringList values{":device", ":source"};
    for (int n = 0; n < kRecordNumbers; ++n)
        values << (n < 9 ? number(n)
                         : QString("CASE WHEN %1 THEN NULL ELSE %2 END").arg(absent(n), number(n)));
    for (int n = kRecordNumbers; n < kRowNumbers; n += 2)
        values << QString("CASE WHEN %1 THEN NULL ELSE substr(:bytes, %2, %3) END")
                      .arg(absent(n), number(n), number(n + 1));
    return "WITH RECURSIVE batch(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM batch"
           " WHERE x + 1 < :rows)"
           " INSERT INTO records (device_id, source_id, source_row, counter, taken, rec_year,"
           " rec_month, rec_day, rec_hour, rec_minute, rec_second, mode_byte, reading,"
           " second_reading, temperature, slope, test_mode, unit, alcohol, free_text,"
           " shown_mode, shown_result, shown_date, shown_time) SELECT " +
           values.join(", ") + " FROM batch WHERE true ON CONFLICT DO NOTHING";
}

}  // namespace

ArchiveRecordInsertResult InsertArchiveRecords(QSqlDatabase& db, int64_t deviceId, int64_t sourceId,
                                               const std::vector<ArchiveRecordValues>& records,
                                               int perStatement) {
    ArchiveRecordInsertResult result;
    if (records.empty()) return result;
    QSqlQuery insert(db);
    if (!insert.prepare(Statement())) {
        result.Error = insert.lastError();
        return result;
    }
    insert.bindValue(":device", static_cast<qlonglong>(deviceId));
    insert.bindValue(":source", static_cast<qlonglong>(sourceId));
    Batch batch;
    const auto flush = [&] {
        insert.bindValue(":rows", batch.Rows());
        insert.bindValue(":numbers", batch.Numbers());
        insert.bindValue(":bytes", batch.Bytes());
        if (!insert.exec()) {
            result.Error = insert.lastError();
            return false;
        }
        const int added = insert.numRowsAffected();
        result.NewRecords += added;
        result.Duplicates += batch.Rows() - added;
        batch.Clear();
        return true;
    };
    const int limit = std::max(1, perStatement);
    for (const ArchiveRecordValues& r : records) {
        batch.Add(r);
        if (batch.Rows() == limit && !flush()) return result;
    }
    if (batch.Rows() > 0) flush();
    return result;
}
