#include "archive/ui/ArchiveRecordsModel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "archive/ArchiveStore.h"
#include "archive/ui/ArchiveCsv.h"
#include "archive/ui/ArchiveWindowTexts.h"
#include "results/ResultMeaningTexts.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string StdBytes(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString TakenText(int64_t taken) {
    TDate d;
    TTime t;
    UnpackTaken(taken, d, t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, t.Hour,
                             t.Mintue, t.Second);
}

// The length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    const QString decoded = QString::fromUtf8(s.data() + i, static_cast<qsizetype>(n));
    if (decoded.contains(QChar::ReplacementCharacter)) return 0;
    return n;
}

}  // namespace

QString ShownFreeText(const std::string& bytes) {
    QString out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += QChar(c);
            ++i;
        } else if (c == '\\') {
            out += QStringLiteral("\\\\");
            ++i;
        } else if (const size_t n = c >= 0x80 ? Utf8Length(bytes, i) : 0) {
            out += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(n));
            i += n;
        } else {
            out += QString::asprintf("\\x%02X", c);
            ++i;
        }
    }
    return out;
}

QString HexBytes(const std::string& bytes) {
    QStringList pairs;
    for (unsigned char c : bytes) pairs << QString::asprintf("%02X", c);
    return pairs.join(' ');
}

ArchiveRecordsModel::ArchiveRecordsModel(Archive& archive, const TextTable& texts, QObject* parent)
    : QSqlQueryModel(parent), archive_(archive), texts_(texts) {}

bool ArchiveRecordsModel::SetFilter(const ArchiveRecordFilter& filter) {
    filter_ = filter;
    return Reload();
}

bool ArchiveRecordsModel::Reload() {
    const ArchiveSql sql = RecordsSql(archive_.Dialect(), filter_, order_);
    QSqlQuery q(archive_.Db());
    failure_.clear();
    if (!q.prepare(sql.Sql)) {
        failure_ = q.lastError().text().toStdString();
        clear();
        return false;
    }
    for (const QVariant& v : sql.Values) q.addBindValue(v);
    if (!q.exec()) {
        failure_ = q.lastError().text().toStdString();
        clear();
        return false;
    }
    setQuery(std::move(q));
    return true;
}

bool ArchiveRecordsModel::Shown(int column) {
    switch (column) {
        case kRecordSerial:
        case kRecordModel:
        case kRecordCounter:
        case kRecordTaken:
        case kRecordShownMode:
        case kRecordShownResult:
        case kRecordAlcohol:
        case kRecordFreeText:
            return true;
        default:
            return false;
    }
}

ArchiveRecordRow ArchiveRecordsModel::RowAt(int row) const {
    return ArchiveRecordRowOf(record(row));
}

std::optional<TestResult> ArchiveRecordsModel::ResultAt(int row) const {
    const auto value = [&](int column) -> std::optional<int> {
        const QVariant v = QSqlQueryModel::data(QSqlQueryModel::index(row, column));
        if (v.isNull()) return std::nullopt;
        return v.toInt();
    };
    const std::optional<int> alcohol = value(kRecordAlcohol);
    return ArchivedResult(value(kRecordModeByte), value(kRecordReading),
                          alcohol ? std::optional<bool>(*alcohol != 0) : std::nullopt);
}

QVariant ArchiveRecordsModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && index.isValid() && index.column() == kRecordAlcohol &&
        ResultAt(index.row()) == TestResult::Trace)
        return Q(Text(texts_, kMeaningTraceHint));
    if (role != Qt::DisplayRole || !index.isValid()) return QSqlQueryModel::data(index, role);
    const QVariant v = QSqlQueryModel::data(index, role);
    switch (index.column()) {
        case kRecordTaken:
            return TakenText(v.toLongLong());
        case kRecordAlcohol:
            // The result column: alcohol, trace or none, never "no alcohol" for
            // a test the results window draws red.
            return Q(ResultWord(ResultAt(index.row()), texts_));
        case kRecordFreeText:
            return ShownFreeText(StdBytes(v));
        case kRecordSerial:
        case kRecordModel:
        case kRecordShownMode:
        case kRecordShownResult:
            return QString::fromUtf8(v.toByteArray());
        default:
            return v;
    }
}

QVariant ArchiveRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    switch (section) {
        case kRecordSerial:
            return Q(Text(texts_, kArchiveSerial));
        case kRecordModel:
            return Q(Text(texts_, kArchiveModel));
        case kRecordCounter:
            return Q(Text(texts_, kArchiveCounter));
        case kRecordTaken:
            return Q(Text(texts_, kArchiveDate));
        case kRecordShownMode:
            return Q(Text(texts_, kArchiveMode));
        case kRecordShownResult:
            return Q(Text(texts_, kArchiveReading));
        case kRecordAlcohol:
            return Q(Text(texts_, kArchiveResult));
        case kRecordFreeText:
            return Q(Text(texts_, kArchiveFreeText));
        default:
            return QSqlQueryModel::headerData(section, orientation, role);
    }
}

void ArchiveRecordsModel::sort(int column, Qt::SortOrder order) {
    ArchiveRecordColumn by;
    switch (column) {
        case kRecordSerial:
        case kRecordModel:
            by = ArchiveRecordColumn::Device;
            break;
        case kRecordCounter:
            by = ArchiveRecordColumn::Counter;
            break;
        case kRecordTaken:
            by = ArchiveRecordColumn::Taken;
            break;
        case kRecordShownMode:
            by = ArchiveRecordColumn::Mode;
            break;
        case kRecordShownResult:
        case kRecordAlcohol:
            by = ArchiveRecordColumn::Reading;
            break;
        default:
            return;  // the free text is searched, not sorted
    }
    order_ = ArchiveRecordOrder{by, order == Qt::DescendingOrder};
    Reload();
}
