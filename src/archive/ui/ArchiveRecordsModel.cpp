/*
 * A Qt table model over archive records that the database filters, sorts and hands over page by
 * page. SetFilter and sort store the filter or the order and call Reload, which drops every row
 * and reads the first page. fetchMore then adds each further page, read after the last row held,
 * until a short or failed page sets atEnd_. data and headerData format the stored rows for the
 * view, and Shown says which columns the window shows. clear empties the model before its archive
 * is replaced.
 */
#include "archive/ui/ArchiveRecordsModel.h"

#include <iterator>

#include "archive/ArchiveStore.h"
#include "archive/ui/ArchiveCsv.h"
#include "archive/ui/ArchiveWindowTexts.h"
#include "archive/ui/FleetReadTexts.h"
#include "results/ResultMeaningTexts.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Unpacks the packed time of the test and formats it as year-month-day hour:minute:second, for
// example 2024-03-05 14:07:09.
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
    // The lead byte gives the length: 2, 3 or 4 bytes. ASCII bytes, continuation bytes and lead
    // bytes outside these ranges give 0.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    // A sequence cut off by the end of the string counts as invalid.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Qt's decoder rejects what passes the byte checks but is still invalid UTF-8, such as an
    // overlong form like E0 80 80; the replacement character it puts in shows this.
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

// Writes each byte as two uppercase hex digits separated by spaces, for example "AB" gives "41
// 42"; an empty string gives an empty result.
QString HexBytes(const std::string& bytes) {
    QStringList pairs;
    for (unsigned char c : bytes) pairs << QString::asprintf("%02X", c);
    return pairs.join(' ');
}

ArchiveRecordsModel::ArchiveRecordsModel(Archive& archive, const TextTable& texts, QObject* parent)
    : QAbstractTableModel(parent), archive_(archive), texts_(texts) {}

// Returns false when the first page could not be read; failure_ then says why.
bool ArchiveRecordsModel::SetFilter(const ArchiveRecordFilter& filter) {
    filter_ = filter;
    return Reload();
}

void ArchiveRecordsModel::clear() {
    beginResetModel();
    rows_.clear();
    // With atEnd_ set the view asks for no more rows, so nothing is read from an archive that is
    // about to be swapped out.
    atEnd_ = true;
    endResetModel();
}

// Asks for at most kPageRows rows that come after the last row held, in order_ and under filter_,
// or from the start when no rows are held. On error failure_ takes the detail, or the file when
// there is no detail.
bool ArchiveRecordsModel::ReadPage(std::vector<ArchiveRecordRow>& page) {
    ArchiveError error;
    page = ArchiveRecordsAfter(archive_, filter_, order_, rows_.empty() ? nullptr : &rows_.back(),
                               kPageRows, error);
    if (error.Failed()) {
        failure_ = error.Detail.empty() ? error.File : error.Detail;
        return false;
    }
    return true;
}

bool ArchiveRecordsModel::Reload() {
    beginResetModel();
    rows_.clear();
    failure_.clear();
    std::vector<ArchiveRecordRow> page;
    const bool read = ReadPage(page);
    // A failed read or a short page ends the paging. For example, with pages of 100, a first page
    // of 40 rows means there is nothing more to fetch.
    atEnd_ = !read || static_cast<int>(page.size()) < kPageRows;
    rows_ = std::move(page);
    endResetModel();
    return read;
}

bool ArchiveRecordsModel::canFetchMore(const QModelIndex& parent) const {
    // The table is flat: only the root can fetch more.
    return !parent.isValid() && !atEnd_;
}

void ArchiveRecordsModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_) return;
    std::vector<ArchiveRecordRow> page;
    if (!ReadPage(page)) {
        atEnd_ = true;  // the view stops asking; the next filter reads again
        return;
    }
    atEnd_ = static_cast<int>(page.size()) < kPageRows;
    // A full page followed by an empty one ends the paging without inserting any rows.
    if (page.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // With 100 rows held and a page of 100, rows 100 to 199 are announced to the view before they
    // are appended.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    std::move(page.begin(), page.end(), std::back_inserter(rows_));
    endInsertRows();
}

int ArchiveRecordsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveRecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kRecordFieldCount;
}

// Says which columns the window shows. Site and PC name are shown only for the fleet, and the
// remaining columns such as id or raw bytes stay hidden.
bool ArchiveRecordsModel::Shown(int column, bool fleet) {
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
        case kRecordSite:
        case kRecordPcName:
            return fleet;
        default:
            return false;
    }
}

ArchiveRecordRow ArchiveRecordsModel::RowAt(int row) const {
    // An out-of-range row gives a default-built row instead of failing.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return rows_[static_cast<size_t>(row)];
}

std::optional<TestResult> ArchiveRecordsModel::ResultAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return ArchivedResult(rows_[static_cast<size_t>(row)]);
}

namespace {

QVariant Maybe(const std::optional<int>& v) {
    return v ? QVariant(*v) : QVariant();
}

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QVariant ArchiveRecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const ArchiveRecordRow& r = rows_[static_cast<size_t>(index.row())];
    // A hint is given only for a trace result in the result column; every other role except the
    // display role gives nothing.
    if (role == Qt::ToolTipRole && index.column() == kRecordAlcohol &&
        ArchivedResult(r) == TestResult::Trace)
        return Q(Text(texts_, kMeaningTraceHint));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kRecordId:
            return QVariant(static_cast<qlonglong>(r.Id));
        case kRecordSerial:
            return Utf8(r.Serial);
        case kRecordModel:
            return Utf8(r.Model);
        case kRecordCounter:
            return r.Counter;
        case kRecordTaken:
            return TakenText(r.Taken);
        case kRecordShownMode:
            return Utf8(r.ShownMode);
        case kRecordShownResult:
            return Utf8(r.ShownResult);
        case kRecordShownDate:
            return Utf8(r.ShownDate);
        case kRecordShownTime:
            return Utf8(r.ShownTime);
        case kRecordReading:
            return Maybe(r.Reading);
        case kRecordAlcohol:
            // The result column: alcohol, trace or none, never "no alcohol" for
            // a test the results window draws red.
            return Q(ResultWord(ArchivedResult(r), texts_));
        case kRecordTestMode:
            // The mode and the unit are given as plain numbers, and as empty values when the
            // record has none.
            return r.Mode ? QVariant(static_cast<int>(*r.Mode)) : QVariant();
        case kRecordUnit:
            return r.Unit ? QVariant(static_cast<int>(*r.Unit)) : QVariant();
        case kRecordFreeText:
            return ShownFreeText(r.FreeText.value_or(""));
        case kRecordModeByte:
            return Maybe(r.ModeByte);
        case kRecordSourceKind:
            return static_cast<int>(r.Imported ? ArchiveSourceKind::ImportedFile
                                               : ArchiveSourceKind::Download);
        case kRecordArchivedAt:
            return QVariant(static_cast<qlonglong>(r.ArchivedAtMs));
        case kRecordFileName:
            return r.FileName ? QVariant(Utf8(*r.FileName)) : QVariant();
        case kRecordSite:
            return Q(r.Site);
        case kRecordPcName:
            return Q(r.PcName);
        default:
            return {};
    }
}

QVariant ArchiveRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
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
        case kRecordSite:
            return Q(Text(texts_, kFleetSiteColumn));
        case kRecordPcName:
            return Q(Text(texts_, kFleetPcColumn));
        default:
            return QAbstractTableModel::headerData(section, orientation, role);
    }
}

// Maps a view column to an order the database can sort by. Serial and model both sort by device,
// and reading and result both sort by reading. Any other column returns early, so the order and
// the rows stay as they were.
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
            return;  // the free text is searched, not sorted; site and PC are filtered
    }
    order_ = ArchiveRecordOrder{by, order == Qt::DescendingOrder};
    // Sorting reads again from the first page, because the paging continues after the last row in
    // the current order.
    Reload();
}
