#include "archive/ArchiveRecordInsert.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <string>

namespace {

// The numbers of a row are right-aligned decimal digits at fixed places: the
// packed date and time takes kWideWidth bytes, every other number (an int)
// kWidth. An absent number (NULL) is written as kAbsent, which no int can be.
constexpr int kWidth = 11;
constexpr int kWideWidth = 20;
constexpr long long kAbsent = -2147483649LL;
// Numbers of a row: 17 record values (the third one wide), then start (from 1)
// and length of each of the 5 byte fields in the batch's byte string.
constexpr int kRecordNumbers = 17;
constexpr int kByteFields = 5;
constexpr int kRowNumbers = kRecordNumbers + 2 * kByteFields;
constexpr int kTakenNumber = 2;
constexpr int kFirstNullable = 9;  // mode byte .. alcohol may be absent
constexpr int kRowWidth = (kRowNumbers - 1) * kWidth + kWideWidth;

int WidthOf(int n) {
    return n == kTakenNumber ? kWideWidth : kWidth;
}
int PlaceOf(int n) {
    return n * kWidth + (n > kTakenNumber ? kWideWidth - kWidth : 0);
}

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
        Number(PackTaken(r.Date, r.Time), kWideWidth);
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
    // One byte more than the fields take: SQLite cuts NULL, not an empty
    // string, out of a string of no bytes at all.
    QVariant Bytes() const {
        QByteArray all(bytes_.data(), qsizetype(bytes_.size()));
        all.append('.');
        return all;
    }

  private:
    void Number(long long v, int width = kWidth) {
        // Right-aligned: digits from the end, the sign before them, blanks.
        char text[kWideWidth];
        int at = width;
        unsigned long long magnitude =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            text[--at] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (v < 0) text[--at] = '-';
        while (at > 0) text[--at] = ' ';
        numbers_.append(text, width);
    }
    void Maybe(const std::optional<int>& v) { Number(v ? *v : kAbsent); }
    // An absent byte field (only the free text can be one) has the start kAbsent.
    void Piece(const std::string* s) {
        if (!s) {
            Number(kAbsent);
            Number(0);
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
// is cut from its place and read as an integer, kAbsent is NULL; a byte field
// is cut from the byte string (a zero-length cut stays an empty byte string).
// WHERE true keeps the upsert clause apart from the SELECT.
QString Statement() {
    const auto number = [&](int n) {
        return QString("CAST(substr(:numbers, x * %1 + %2, %3) AS INTEGER)")
            .arg(kRowWidth)
            .arg(PlaceOf(n) + 1)
            .arg(WidthOf(n));
    };
    QStringList values{":device", ":source"};
    for (int n = 0; n < kRecordNumbers; ++n)
        values << (n < kFirstNullable ? number(n)
                                      : QString("NULLIF(%1, %2)").arg(number(n)).arg(kAbsent));
    for (int n = kRecordNumbers; n < kRowNumbers; n += 2) {
        const QString cut = QString("substr(:bytes, %1, %2)").arg(number(n), number(n + 1));
        values << (n == kRecordNumbers ? QString("CASE WHEN %1 = %2 THEN NULL ELSE %3 END")
                                             .arg(number(n))
                                             .arg(kAbsent)
                                             .arg(cut)
                                       : cut);
    }
    return "WITH RECURSIVE batch(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM batch"
           " WHERE x + 1 < :rows)"
           " INSERT INTO records (device_id, source_id, source_row, counter, taken, rec_year,"
           " rec_month, rec_day, rec_hour, rec_minute, rec_second, mode_byte, reading,"
           " second_reading, temperature, slope, test_mode, unit, alcohol, free_text,"
           " shown_mode, shown_result, shown_date, shown_time) SELECT " +
           values.join(", ") + " FROM batch WHERE true ON CONFLICT DO NOTHING";
}

// The source's membership rows of the same batch: each row's record found by
// its identity (new, or archived before), so that a record this source gave
// again, or gave twice, is counted as held by it all the same.
QString MembershipStatement() {
    const auto number = [&](int n) {
        return QString("CAST(substr(:numbers, x * %1 + %2, %3) AS INTEGER)")
            .arg(kRowWidth)
            .arg(PlaceOf(n) + 1)
            .arg(WidthOf(n));
    };
    return "WITH RECURSIVE batch(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM batch"
           " WHERE x + 1 < :rows)"
           " INSERT INTO source_records (source_id, source_row, record_id)"
           " SELECT :source, " +
           number(0) + ", r.id FROM batch JOIN records r ON r.device_id = :device AND r.taken = " +
           number(kTakenNumber) + " AND r.counter = " + number(1);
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
    QSqlQuery members(db);
    if (!members.prepare(MembershipStatement())) {
        result.Error = members.lastError();
        return result;
    }
    insert.bindValue(":device", static_cast<qlonglong>(deviceId));
    insert.bindValue(":source", static_cast<qlonglong>(sourceId));
    members.bindValue(":device", static_cast<qlonglong>(deviceId));
    members.bindValue(":source", static_cast<qlonglong>(sourceId));
    Batch batch;
    const auto flush = [&] {
        const QVariant numbers = batch.Numbers();
        insert.bindValue(":rows", batch.Rows());
        insert.bindValue(":numbers", numbers);
        insert.bindValue(":bytes", batch.Bytes());
        if (!insert.exec()) {
            result.Error = insert.lastError();
            return false;
        }
        const int added = insert.numRowsAffected();
        result.NewRecords += added;
        result.Duplicates += batch.Rows() - added;
        members.bindValue(":rows", batch.Rows());
        members.bindValue(":numbers", numbers);
        if (!members.exec()) {
            result.Error = members.lastError();
            return false;
        }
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
