/*
 * Checks a results file against the archive, row by row and header by header, and turns what it
 * finds into a verdict and lines of text. VerifyResultsFile refuses files it cannot read or that
 * lack a serial, then finds the device and hands the parsed content to a one-shot Verifier.
 * Verifier::Run steps through its passes in a fixed order, and each pass relies on the state the
 * earlier ones left in rows_ and chosen_: FindRecords, ChooseSources (which calls Place),
 * MatchByCounter, Compare, CheckOrder, Completeness and CheckHeader. Everything it finds is
 * written into the shared ArchiveVerification. Verdict ranks those findings, and VerificationLines
 * renders them with the answer's TextTable.
 */
#include "archive/ArchiveVerify.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>
#include <set>

#include "archive/ArchiveRecordValues.h"
#include "archive/ArchiveStore.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveVerifyTexts.h"
#include "config/Models.h"
#include "core/ServiceArea.h"
#include "results/ResultsFileContent.h"
#include "results/ResultsFormat.h"
#include "results/ResultsSummary.h"

namespace {

// Copies the string's bytes with their exact size, so embedded zero bytes survive, and binds them
// as a byte array rather than as decoded text.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads the column as raw bytes, so stored text comes back byte for byte and is not decoded
// through QString.
std::string StringOf(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// True when every cell is empty or only spaces; a row with no cells at all is blank too, since
// all_of on an empty range is true.
bool Blank(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) {
        return c.find_first_not_of(' ') == std::string::npos;
    });
}

// Pads only 0 to 9 with a leading zero: 7 gives "07", 12 gives "12", and -3 stays "-3".
std::string TwoDigits(int v) {
    return (v >= 0 && v <= 9 ? "0" : "") + std::to_string(v);
}

// Day first, then month, both padded to two digits; the year is written unpadded.
std::string DateText(int year, int month, int day) {
    return TwoDigits(day) + "/" + TwoDigits(month) + "/" + std::to_string(year);
}

// Hour 9, minute 5, second 0 gives "09:05:00".
std::string TimeText(int hour, int minute, int second) {
    return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

// An archived record as the verification needs it.
struct Archived {
    int64_t Id = 0;
    int Counter = 0;
    // ModeByte and Reading stay empty when their columns are null. Compare recomputes the shown
    // cells from them only when both are present; otherwise it uses ShownMode and ShownResult as
    // stored.
    std::optional<int> ModeByte, Reading;
    std::string ShownMode, ShownResult;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// ArchivedOf reads these columns by position 0 to 11, and MatchByCounter appends m.source_row as
// position 12, so any change to this list must keep both in step.
constexpr const char* kRecordColumns =
    "r.id, r.counter, r.mode_byte, r.reading, r.shown_mode, r.shown_result, r.rec_year,"
    " r.rec_month, r.rec_day, r.rec_hour, r.rec_minute, r.rec_second";

// Reads the query's current row by position, in the order of kRecordColumns.
Archived ArchivedOf(const QSqlQuery& q) {
    Archived a;
    a.Id = q.value(0).toLongLong();
    a.Counter = q.value(1).toInt();
    if (!q.value(2).isNull()) a.ModeByte = q.value(2).toInt();
    if (!q.value(3).isNull()) a.Reading = q.value(3).toInt();
    a.ShownMode = StringOf(q.value(4));
    a.ShownResult = StringOf(q.value(5));
    a.Year = q.value(6).toInt();
    a.Month = q.value(7).toInt();
    a.Day = q.value(8).toInt();
    a.Hour = q.value(9).toInt();
    a.Minute = q.value(10).toInt();
    a.Second = q.value(11).toInt();
    return a;
}

// One data row of the file and what became of it.
struct FileRow {
    // Blank rows are skipped, but they still advance this count, so the number matches the row's
    // place among all the file's rows.
    int Row = 0;  // in the file, from 1
    // Empty when the row could not be parsed; such a row is reported as Unreadable and is never
    // matched.
    std::optional<ArchiveRecordValues> Values;
    // Set by FindRecords on an exact device, date, time and counter match, or later by
    // MatchByCounter on the counter alone.
    std::optional<Archived> Record;
    int Source = -1;     // index into the chosen sources, -1: none
    int SourceRow = 0;   // its row in that source
    // Zero unless Place found no free source row left for a record an earlier file row already
    // used; Compare then reports Doubled instead of comparing fields.
    int DoublesRow = 0;  // the earlier row it repeats
};

// A source with the rows it held: record id -> its rows there, in order.
struct Candidate {
    VerifiedSource Info;
    // Held counts the source's membership rows; Completeness adds the amount by which Expected
    // exceeds it to the Deleted count.
    int Held = 0;      // membership rows still in the archive
    int Expected = 0;  // membership rows it was stored with
    // A record can sit at several rows of one source, so each id maps to all its source rows, in
    // ascending order.
    std::map<int64_t, std::vector<int>> RowsOf;
    // The device values it gave.
    std::string Model, Serial, SWVer;
    int CalYear = 0, CalMonth = 0, CalDay = 0, CalCycle = 0;
    std::optional<int> Language, Unit;
};

// Borrows the archive, texts, words and result for one verification only; Run is its single entry
// point, and it writes everything it finds into v_.
class Verifier {
  public:
    Verifier(Archive& archive, const TextTable& texts, const ShownValueWords& words,
             ArchiveVerification& v)
        : archive_(archive), db_(archive.Db()), texts_(texts), words_(words), v_(v) {}

    // On a database failure Run stops with v_.Error set and v_.Sources left empty; Verdict checks
    // the error first, so partial findings never count.
    bool Run(const ResultsFileContent& content, int64_t deviceId) {
        deviceId_ = deviceId;
        int row = 0;
        for (const auto& fields : content.Rows) {
            ++row;
            if (Blank(fields)) continue;
            FileRow r;
            r.Row = row;
            // An empty optional marks the row as unreadable for FindRecords.
            r.Values = RecordOfFileRow(fields, row, ShownWords{});
            rows_.push_back(std::move(r));
        }
        // Counts only the non-blank rows, whether or not they could be read.
        v_.Rows = static_cast<int>(rows_.size());
        if (!FindRecords() || !ChooseSources()) return false;
        if (!MatchByCounter()) return false;
        Compare();
        CheckOrder();
        if (!Completeness()) return false;
        CheckHeader(content.HeaderLines);
        for (const Candidate& c : chosen_) v_.Sources.push_back(c.Info);
        // Findings are pushed pass by pass, so several passes can report one row. The stable sort
        // puts them in row order and keeps each row's findings in the order the passes ran.
        std::stable_sort(
            v_.RowFindings.begin(), v_.RowFindings.end(),
            [](const VerifyRowFinding& a, const VerifyRowFinding& b) { return a.Row < b.Row; });
        return true;
    }

  private:
    // Stores the query's error and returns false, so callers can write return Fail(q).
    bool Fail(const QSqlQuery& q) {
        v_.Error = ArchiveErrorOf(db_, q.lastError(), archive_.Name());
        return false;
    }

    void Finding(VerifyRowFinding::Kind kind, int row, int other = 0) {
        VerifyRowFinding f;
        f.What = kind;
        f.Row = row;
        f.OtherRow = other;
        v_.RowFindings.push_back(std::move(f));
    }

    // Each readable row's record, by its identity.
    bool FindRecords() {
        // Prepared once and rebound for each row. Only the first matching record is taken, and a
        // row without a match keeps an empty Record for MatchByCounter.
        QSqlQuery find(db_);
        find.prepare(QString("SELECT %1 FROM records r WHERE r.device_id = ? AND r.taken = ?"
                             " AND r.counter = ?")
                         .arg(kRecordColumns));
        for (FileRow& r : rows_) {
            if (!r.Values) {
                Finding(VerifyRowFinding::Kind::Unreadable, r.Row);
                continue;
            }
            find.bindValue(0, static_cast<qlonglong>(deviceId_));
            find.bindValue(1, static_cast<qlonglong>(PackTaken(r.Values->Date, r.Values->Time)));
            find.bindValue(2, r.Values->Counter);
            if (!find.exec()) return Fail(find);
            if (find.next()) r.Record = ArchivedOf(find);
        }
        return true;
    }

    // When no source has this id, returns true and leaves c.Info.Id at 0; callers use that to drop
    // the candidate. A query failure returns false.
    bool LoadCandidate(int64_t id, Candidate& c) {
        QSqlQuery q(db_);
        // The CASE makes Expected the record_count for sources whose id is at least the largest
        // first_source in source_records_from, and new_records for older ones.
        q.prepare(
            "SELECT kind, archived_at, pc_name, file_name, record_count, device_total, complete,"
            " model, serial, sw_version, cal_year, cal_month, cal_day, cal_cycle, language, unit,"
            " CASE WHEN id >= (SELECT max(first_source) FROM source_records_from)"
            " THEN record_count ELSE new_records END"
            " FROM sources WHERE id = ?");
        q.addBindValue(static_cast<qlonglong>(id));
        if (!q.exec()) return Fail(q);
        if (!q.next()) return true;
        c.Info.Id = id;
        // Kind 1 is a download; any other kind counts as an imported file.
        c.Info.Imported = q.value(0).toInt() != 1;
        c.Info.AtMs = q.value(1).toLongLong();
        c.Info.PcName = q.value(2).toString().toStdString();
        c.Info.FileName = StringOf(q.value(3));
        c.Info.RecordCount = q.value(4).toInt();
        c.Info.DeviceTotal = q.value(5).toInt();
        c.Info.Complete = q.value(6).toInt() != 0;
        c.Model = StringOf(q.value(7));
        c.Serial = StringOf(q.value(8));
        c.SWVer = StringOf(q.value(9));
        c.CalYear = q.value(10).toInt();
        c.CalMonth = q.value(11).toInt();
        c.CalDay = q.value(12).toInt();
        c.CalCycle = q.value(13).toInt();
        if (!q.value(14).isNull()) c.Language = q.value(14).toInt();
        if (!q.value(15).isNull()) c.Unit = q.value(15).toInt();
        c.Expected = q.value(16).toInt();
        QSqlQuery held(db_);
        held.prepare(
            "SELECT source_row, record_id FROM source_records WHERE source_id = ?"
            " ORDER BY source_row");
        held.addBindValue(static_cast<qlonglong>(id));
        if (!held.exec()) return Fail(held);
        while (held.next()) {
            ++c.Held;
            c.RowsOf[held.value(1).toLongLong()].push_back(held.value(0).toInt());
        }
        return true;
    }

    // The sources that held the rows found: downloads before imported files,
    // then the one that holds most of the rows not yet placed, then the one
    // with fewest rows besides, then the first archived; until every row found
    // has its source.
    bool ChooseSources() {
        // The set drops a source that holds several rows and keeps the ids ascending, so
        // candidates are loaded in id order.
        std::set<int64_t> ids;
        QSqlQuery member(db_);
        member.prepare("SELECT DISTINCT source_id FROM source_records WHERE record_id = ?");
        for (const FileRow& r : rows_) {
            if (!r.Record) continue;
            member.bindValue(0, static_cast<qlonglong>(r.Record->Id));
            if (!member.exec()) return Fail(member);
            while (member.next()) ids.insert(member.value(0).toLongLong());
        }
        std::vector<Candidate> candidates;
        for (int64_t id : ids) {
            Candidate c;
            if (!LoadCandidate(id, c)) return false;
            if (c.Info.Id != 0) candidates.push_back(std::move(c));
        }
        // With no data rows, no ids were collected, so the choice falls to ChooseForNoRows.
        if (rows_.empty()) return ChooseForNoRows();

        // Greedy cover: each round picks the best candidate among those that still cover at least
        // one unplaced row. For example, download A holding the file's 3 rows plus 7 more (Held
        // 10) loses to download B holding just those 3 (Held 3), because both cover 3 and B has no
        // extra rows.
        std::vector<bool> placed(rows_.size(), false);
        while (true) {
            int best = -1;
            int bestCovered = 0;
            const auto better = [&](const Candidate& c, int covered, const Candidate& b) {
                // A download beats an imported file whatever their coverage, so an import covering
                // 5 rows loses to a download covering 1.
                if (c.Info.Imported != b.Info.Imported) return !c.Info.Imported;
                // bestCovered is the coverage of b, which is candidates[best].
                if (covered != bestCovered) return covered > bestCovered;
                if (c.Held - covered != b.Held - bestCovered)
                    return c.Held - covered < b.Held - bestCovered;
                return c.Info.Id < b.Info.Id;
            };
            for (size_t i = 0; i < candidates.size(); ++i) {
                int covered = 0;
                for (size_t r = 0; r < rows_.size(); ++r)
                    if (!placed[r] && rows_[r].Record &&
                        candidates[i].RowsOf.count(rows_[r].Record->Id))
                        ++covered;
                if (covered == 0) continue;
                if (best < 0 || better(candidates[i], covered, candidates[best])) {
                    best = static_cast<int>(i);
                    bestCovered = covered;
                }
            }
            // Stops when no candidate left covers an unplaced row; rows whose record no source
            // holds stay unplaced.
            if (best < 0) break;
            // Marks every row the chosen source holds, including rows already placed by an earlier
            // choice.
            for (size_t r = 0; r < rows_.size(); ++r)
                if (rows_[r].Record && candidates[best].RowsOf.count(rows_[r].Record->Id))
                    placed[r] = true;
            chosen_.push_back(std::move(candidates[best]));
            candidates.erase(candidates.begin() + best);
        }
        // Only the candidates that were not chosen are passed on.
        NoteLaterDownloads(candidates);
        // In the file's order: a source before another when its first row is.
        const auto firstRow = [&](const Candidate& c) {
            for (size_t r = 0; r < rows_.size(); ++r)
                if (rows_[r].Record && c.RowsOf.count(rows_[r].Record->Id)) return r;
            return rows_.size();
        };
        std::stable_sort(
            chosen_.begin(), chosen_.end(),
            [&](const Candidate& a, const Candidate& b) { return firstRow(a) < firstRow(b); });
        // Place must run after the sort, because the source index it stores in each row refers to
        // the sorted chosen_.
        Place();
        return true;
    }

    // The downloads left over that came after the chosen ones and hold every
    // row of the file, and more.
    void NoteLaterDownloads(const std::vector<Candidate>& left) {
        // The newest archive time among the chosen sources, or 0 when none was chosen.
        int64_t chosenAt = 0;
        for (const Candidate& c : chosen_) chosenAt = std::max(chosenAt, c.Info.AtMs);
        for (const Candidate& c : left) {
            if (c.Info.Imported || c.Info.AtMs <= chosenAt) continue;
            bool holdsAll = true;
            for (const FileRow& r : rows_)
                holdsAll = holdsAll && r.Record && c.RowsOf.count(r.Record->Id) > 0;
            if (holdsAll && c.Held > static_cast<int>(rows_.size())) v_.Later.push_back(c.Info);
        }
    }

    // Gives each row found its row in a chosen source: the first of that
    // record's rows there not taken yet. A record the sources hold fewer times
    // than the file repeats it is doubled.
    void Place() {
        // Absent keys read as false, so a source row counts as taken only once it has been set.
        std::map<std::pair<int, int>, bool> taken;  // (source, source row)
        std::map<int64_t, int> firstRowOf;          // record id -> first file row
        for (FileRow& r : rows_) {
            if (!r.Record) continue;
            bool done = false;
            // Sources are tried in file order, and within a source its rows are tried in ascending
            // order; the first free one wins.
            for (size_t s = 0; s < chosen_.size() && !done; ++s) {
                const auto held = chosen_[s].RowsOf.find(r.Record->Id);
                if (held == chosen_[s].RowsOf.end()) continue;
                for (int sourceRow : held->second) {
                    if (taken[{int(s), sourceRow}]) continue;
                    taken[{int(s), sourceRow}] = true;
                    r.Source = static_cast<int>(s);
                    r.SourceRow = sourceRow;
                    done = true;
                    break;
                }
            }
            // emplace keeps only a record's first file row. For example, if file rows 4 and 9 hold
            // one record that the source holds once, row 4 takes it and row 9 gets DoublesRow 4;
            // if the source holds it twice, both rows are placed and neither is doubled.
            const auto first = firstRowOf.emplace(r.Record->Id, r.Row);
            if (!done && !first.second) r.DoublesRow = first.first->second;
        }
    }

    // A file without rows is compared with the download that gave none, or
    // else with the device's last download: it lacks all of that one's rows.
    bool ChooseForNoRows() {
        // Prefers a source that gave no records, then downloads, then the newest archived, then
        // the highest id. When the device has no source, nothing is chosen, and the verdict is
        // Differs.
        QSqlQuery q(db_);
        q.prepare(
            "SELECT id FROM sources WHERE device_id = ?"
            " ORDER BY record_count = 0 DESC, kind = 1 DESC, archived_at DESC, id DESC LIMIT 1");
        q.addBindValue(static_cast<qlonglong>(deviceId_));
        if (!q.exec()) return Fail(q);
        if (!q.next()) return true;
        Candidate c;
        if (!LoadCandidate(q.value(0).toLongLong(), c)) return false;
        if (c.Info.Id != 0) chosen_.push_back(std::move(c));
        return true;
    }

    // A row whose counter, date or time is not archived may still be a row of
    // the download with another date or time: then it is that row, changed.
    bool MatchByCounter() {
        // Starts from the source rows Place gave out, so a row matched by counter never reuses one
        // of them.
        std::set<std::pair<int, int>> taken;
        for (const FileRow& r : rows_)
            if (r.Source >= 0) taken.insert({r.Source, r.SourceRow});
        QSqlQuery q(db_);
        q.prepare(QString("SELECT %1, m.source_row FROM source_records m JOIN records r ON r.id ="
                          " m.record_id WHERE m.source_id = ? AND r.counter = ?"
                          " ORDER BY m.source_row")
                      .arg(kRecordColumns));
        for (FileRow& r : rows_) {
            if (r.Record || !r.Values) continue;
            // Tries the chosen sources in file order and takes the first free source row with the
            // same counter. Any date or time difference then surfaces in Compare as a field
            // finding.
            for (size_t s = 0; s < chosen_.size() && !r.Record; ++s) {
                q.bindValue(0, static_cast<qlonglong>(chosen_[s].Info.Id));
                q.bindValue(1, r.Values->Counter);
                if (!q.exec()) return Fail(q);
                while (q.next()) {
                    const int sourceRow = q.value(12).toInt();
                    if (taken.count({int(s), sourceRow})) continue;
                    taken.insert({int(s), sourceRow});
                    r.Record = ArchivedOf(q);
                    r.Source = static_cast<int>(s);
                    r.SourceRow = sourceRow;
                    break;
                }
            }
            // A row matched here is placed but never enters Place's firstRowOf, so it is never
            // reported as Doubled.
            if (!r.Record) Finding(VerifyRowFinding::Kind::NotArchived, r.Row);
        }
        return true;
    }

    // The finding keeps field's address, so the callers pass the kVerifyField constants, which
    // outlive the verification.
    void FieldFinding(int row, const TextRef& field, const std::string& file,
                      const std::string& archived) {
        VerifyRowFinding f;
        f.What = VerifyRowFinding::Kind::Field;
        f.Row = row;
        f.Field = &field;
        f.FileValue = file;
        f.ArchiveValue = archived;
        v_.RowFindings.push_back(std::move(f));
    }

    // Mode and result by value: of the raw fields for a downloaded record, of
    // the cells it was stored with for one read from a file; date and time by
    // their numbers.
    void Compare() {
        // A row with a record always has values, because both matching passes need them; the check
        // on Values only guards against that changing.
        for (const FileRow& r : rows_) {
            if (!r.Record || !r.Values) continue;
            if (r.DoublesRow) {
                Finding(VerifyRowFinding::Kind::Doubled, r.Row, r.DoublesRow);
                continue;
            }
            const Archived& a = *r.Record;
            const ArchiveRecordValues& f = *r.Values;
            std::string modeCell = a.ShownMode, resultCell = a.ShownResult;
            std::string shownMode = TrimmedCell(a.ShownMode),
                        shownResult = TrimmedCell(a.ShownResult);
            // With both raw fields present, the cells are rebuilt twice: with an empty TextTable
            // to compare by value, and with texts_ so that findings show the archive's value in
            // the answer's words.
            if (a.ModeByte && a.Reading) {
                std::tie(modeCell, resultCell) = ShownCellsOf(*a.ModeByte, *a.Reading, TextTable{});
                const auto inTexts = ShownCellsOf(*a.ModeByte, *a.Reading, texts_);
                shownMode = TrimmedCell(inTexts.first);
                shownResult = TrimmedCell(inTexts.second);
            }
            // When the archived cell reads as a known mode, the two are compared as values, so
            // words of another language still match; otherwise the trimmed texts must be equal.
            const auto mode = ShownModeOf(modeCell, words_);
            const bool sameMode = mode ? ShownModeOf(f.ShownMode, words_) == mode
                                       : TrimmedCell(f.ShownMode) == TrimmedCell(modeCell);
            if (!sameMode)
                FieldFinding(r.Row, kVerifyFieldMode, TrimmedCell(f.ShownMode), shownMode);
            // A result of kind Unread falls back to comparing the trimmed text, just as an unknown
            // mode does.
            const ShownResultValue result = ShownResultOf(resultCell, words_);
            const bool sameResult = result.What != ShownResultValue::Kind::Unread
                                        ? ShownResultOf(f.ShownResult, words_) == result
                                        : TrimmedCell(f.ShownResult) == TrimmedCell(resultCell);
            if (!sameResult)
                FieldFinding(r.Row, kVerifyFieldResult, TrimmedCell(f.ShownResult), shownResult);
            // Compared by numbers; a finding shows the file's cell as written beside the archive's
            // date rebuilt by DateText.
            if (f.Date.Year != a.Year || f.Date.Month != a.Month || f.Date.Day != a.Day)
                FieldFinding(r.Row, kVerifyFieldDate, TrimmedCell(f.ShownDate),
                             DateText(a.Year, a.Month, a.Day));
            if (f.Time.Hour != a.Hour || f.Time.Mintue != a.Minute || f.Time.Second != a.Second)
                FieldFinding(r.Row, kVerifyFieldTime, TrimmedCell(f.ShownTime),
                             TimeText(a.Hour, a.Minute, a.Second));
        }
    }

    // The rows placed must follow their sources' order; those outside the
    // longest run that does are out of order.
    void CheckOrder() {
        // Covers every placed row, including rows matched by counter; rows without a source are
        // left out.
        std::vector<const FileRow*> placed;
        for (const FileRow& r : rows_)
            if (r.Source >= 0) placed.push_back(&r);
        // Keys order first by source, in file order, then by source row, so all rows of an earlier
        // source must come before any row of a later one.
        const auto key = [](const FileRow* r) { return std::make_pair(r->Source, r->SourceRow); };
        // Longest strictly increasing subsequence, with its predecessors.
        std::vector<int> tails, previous(placed.size(), -1);
        // tails[k] holds the index of the smallest key that ends an increasing run of length k+1.
        // For example, keys (0,1),(0,3),(0,2),(0,4) give tails [0], [0,1], [0,2], [0,2,3]; walking
        // back 3, 2, 0 leaves index 1, the key (0,3), out of order.
        for (size_t i = 0; i < placed.size(); ++i) {
            const auto at = std::lower_bound(
                tails.begin(), tails.end(), key(placed[i]),
                [&](int t, const std::pair<int, int>& k) { return key(placed[t]) < k; });
            if (at != tails.begin()) previous[i] = *(at - 1);
            if (at == tails.end())
                tails.push_back(static_cast<int>(i));
            else
                *at = static_cast<int>(i);
        }
        std::vector<bool> inOrder(placed.size(), false);
        // Follows the predecessor links back from the end of the longest run; with no placed rows,
        // nothing is marked and nothing is reported.
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i]) inOrder[i] = true;
        for (size_t i = 0; i < placed.size(); ++i)
            if (!inOrder[i]) Finding(VerifyRowFinding::Kind::OutOfOrder, placed[i]->Row);
    }

    // The rows of the chosen sources no row of the file stands for.
    bool Completeness() {
        // Every source row of a chosen source that no placed row took is reported by its counter,
        // source by source in file order. With a file of no rows, that means every row of the
        // source chosen by ChooseForNoRows.
        std::set<std::pair<int, int>> present;
        for (const FileRow& r : rows_)
            if (r.Source >= 0) present.insert({r.Source, r.SourceRow});
        QSqlQuery q(db_);
        q.prepare(
            "SELECT m.source_row, r.counter FROM source_records m JOIN records r ON r.id ="
            " m.record_id WHERE m.source_id = ? ORDER BY m.source_row");
        for (size_t s = 0; s < chosen_.size(); ++s) {
            q.bindValue(0, static_cast<qlonglong>(chosen_[s].Info.Id));
            if (!q.exec()) return Fail(q);
            while (q.next())
                if (!present.count({int(s), q.value(0).toInt()}))
                    v_.MissingCounters.push_back(q.value(1).toInt());
            // Clamped at zero, so a source holding more membership rows than it expected adds
            // nothing.
            v_.Deleted += std::max(0, chosen_[s].Expected - chosen_[s].Held);
        }
        return true;
    }

    // The header's device values against those of the last source named
    // (a file is saved after the last download it holds).
    void CheckHeader(const std::vector<std::string>& lines) {
        // With no chosen source, the header is not checked at all.
        if (chosen_.empty()) return;
        // Takes the chosen source with the highest archive time; on a tie, the one earlier in file
        // order.
        const Candidate* latest = &chosen_.front();
        for (const Candidate& c : chosen_)
            if (c.Info.AtMs > latest->Info.AtMs) latest = &c;
        const Candidate& c = *latest;
        // An empty type name falls back to the raw model text, both for the expected value and for
        // the shown one.
        const std::string_view type = ModelTypeName(ModelTypeOf(c.Model));
        const auto same = [](const std::string& expected) {
            return [expected](const std::string& value) { return TrimmedCell(value) == expected; };
        };
        // Rebuilds the header line and parses it with TakeHeaderLine, so the date is compared by
        // its numbers; a value that does not parse counts as different.
        const auto calibration = [&](const std::string& value) {
            ResultsFileIdentity id;
            if (!TakeHeaderLine("[Last Calibration]=" + value, id)) return false;
            return id.CalYear == c.CalYear && id.CalMonth == c.CalMonth && id.CalDay == c.CalDay;
        };
        const auto cycle = [&](const std::string& value) {
            ResultsFileIdentity id;
            return TakeHeaderLine("[Calibration cycle]=" + value, id) && id.CalCycle == c.CalCycle;
        };
        Header(lines, "[Device Type]", type.empty() ? c.Model : std::string(type),
               same(type.empty() ? c.Model : std::string(type)));
        Header(lines, "[Serial NO.]", c.Serial, same(c.Serial));
        Header(lines, "[Firmware Rev.]", c.SWVer, same(c.SWVer));
        Header(lines, "[Last Calibration]", DateText(c.CalYear, c.CalMonth, c.CalDay), calibration);
        Header(lines, "[Calibration cycle]", std::to_string(c.CalCycle) + " Days", cycle);
        // A file names no language or unit of its own: an imported one has none.
        if (c.Language) {
            const std::string name = LanguageName(static_cast<uint8_t>(*c.Language));
            Header(lines, "[Language]", name, same(name));
        }
        if (c.Unit) {
            const std::string name = UnitName(static_cast<uint8_t>(*c.Unit));
            Header(lines, "[Unit]", name, same(name));
        }
    }

    // Every line that gives key must give the archived value; a missing key
    // is a finding as well.
    template <typename Same>
    void Header(const std::vector<std::string>& lines, const std::string& key,
                const std::string& archived, Same sameValue) {
        // Matches key anywhere in the line and takes the value after the first '='. It records at
        // most one finding per key: the first line that differs, or a missing value when no line
        // has the key.
        bool seen = false;
        for (const std::string& line : lines) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos || line.find(key) == std::string::npos) continue;
            seen = true;
            const std::string value = line.substr(equals + 1);
            if (!sameValue(value)) {
                v_.Header.push_back({key, TrimmedCell(value), archived});
                return;
            }
        }
        if (!seen) v_.Header.push_back({key, std::nullopt, archived});
    }

    Archive& archive_;
    // A reference to the connection the archive returns from Db().
    QSqlDatabase& db_;
    const TextTable& texts_;
    const ShownValueWords& words_;
    ArchiveVerification& v_;
    int64_t deviceId_ = 0;
    std::vector<FileRow> rows_;
    // After ChooseSources, the chosen sources are sorted by their first file row; FileRow::Source
    // indexes into this order.
    std::vector<Candidate> chosen_;
};

// QDateTime::fromMSecsSinceEpoch gives local time, so the text follows the time zone of the
// machine running the check.
std::string LocalTime(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

std::string SourceName(const TextTable& texts, const VerifiedSource& s) {
    if (s.Imported)
        return FillFormat(Text(texts, kVerifyImported),
                          {s.FileName, LocalTime(s.AtMs), s.PcName, std::to_string(s.RecordCount)});
    return FillFormat(Text(texts, kVerifyDownload),
                      {LocalTime(s.AtMs), s.PcName, std::to_string(s.RecordCount)});
}

// The Field kind breaks out of the switch to the last return, which reads f.Field; FieldFinding
// always sets it for this kind.
std::string RowLine(const TextTable& texts, const VerifyRowFinding& f) {
    const std::string row = std::to_string(f.Row);
    switch (f.What) {
        case VerifyRowFinding::Kind::Unreadable:
            return FillFormat(Text(texts, kVerifyUnreadableRow), {row});
        case VerifyRowFinding::Kind::NotArchived:
            return FillFormat(Text(texts, kVerifyNotArchived), {row});
        case VerifyRowFinding::Kind::Doubled:
            return FillFormat(Text(texts, kVerifyDoubled), {row, std::to_string(f.OtherRow)});
        case VerifyRowFinding::Kind::OutOfOrder:
            return FillFormat(Text(texts, kVerifyOutOfOrder), {row});
        case VerifyRowFinding::Kind::Field:
            break;
    }
    return FillFormat(Text(texts, kVerifyFieldDiffers),
                      {row, Text(texts, *f.Field), f.FileValue, f.ArchiveValue});
}

}  // namespace

// The order of checks sets precedence: error, then refusal or unknown device, then differences,
// then missing or deleted rows, then cut-off downloads. A file with a doubled row and missing
// counters is Differs; with no source found, it is Differs too.
VerifyVerdict ArchiveVerification::Verdict() const {
    if (Error.Failed()) return VerifyVerdict::Failed;
    if (!Refusal.empty() || !DeviceKnown) return VerifyVerdict::Refused;
    if (Sources.empty() || !Header.empty() || !RowFindings.empty()) return VerifyVerdict::Differs;
    if (!MissingCounters.empty() || Deleted > 0) return VerifyVerdict::Incomplete;
    // A download cut off part-way holds fewer records than the device did:
    // a file of it is exact, but never the whole.
    for (const VerifiedSource& s : Sources)
        if (!s.Imported && !s.Complete) return VerifyVerdict::Incomplete;
    return VerifyVerdict::Match;
}

ArchiveVerification VerifyResultsFile(Archive& archive, const std::filesystem::path& file,
                                      const TextTable& texts, const ShownValueWords& words) {
    ArchiveVerification v;
    const ResultsFileContent content = ReadResultsFileContent(file);
    if (!content.Accepted()) {
        // An unreadable or missing file gets the unreadable text; any other refusal gets the
        // not-a-results-file text.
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
    // The archive keeps the serial without the padding the file writes; an
    // archive of earlier versions may hold a file's serial as it was written.
    v.Serial = WithoutPadding(*content.Identity.ModelSN);

    QSqlDatabase& db = archive.Db();
    QSqlQuery device(db);
    // Matches either form of the serial; ordering by length picks the shorter stored one when both
    // exist.
    device.prepare("SELECT id FROM devices WHERE serial IN (?, ?) ORDER BY length(serial) LIMIT 1");
    device.addBindValue(Bytes(v.Serial));
    device.addBindValue(Bytes(*content.Identity.ModelSN));
    if (!device.exec()) {
        v.Error = ArchiveErrorOf(db, device.lastError(), archive.Name());
        return v;
    }
    // An unknown device leaves DeviceKnown false, which Verdict turns into Refused.
    if (!device.next()) return v;
    v.DeviceKnown = true;
    // Run's return value is not needed here, since a failure is carried in v.Error.
    Verifier(archive, texts, words, v).Run(content, device.value(0).toLongLong());
    return v;
}

std::vector<std::string> VerificationLines(const TextTable& texts, const ArchiveVerification& v) {
    // An error, a refusal or an unknown device each give a single line, with no findings after it.
    if (v.Error.Failed()) return {ArchiveErrorText(texts, v.Error)};
    if (!v.Refusal.empty()) return {v.Refusal};
    if (!v.DeviceKnown) return {FillFormat(Text(texts, kArchiveVerifyNoDevice), {v.Serial})};

    std::string named;
    for (const VerifiedSource& s : v.Sources)
        named += (named.empty() ? "" : "; ") + SourceName(texts, s);
    if (v.Sources.empty()) named = FillFormat(Text(texts, kVerifyNoSource), {v.Serial});
    const VerifyVerdict verdict = v.Verdict();
    // The error and refusal cases have already returned, so the verdict here is only Match,
    // Incomplete or Differs.
    const TextRef& head = verdict == VerifyVerdict::Match        ? kVerifyMatch
                          : verdict == VerifyVerdict::Incomplete ? kVerifyIncomplete
                                                                 : kVerifyDiffers;
    std::vector<std::string> lines{FillFormat(Text(texts, head), {named})};
    for (const VerifiedSource& s : v.Sources)
        if (!s.Imported && !s.Complete)
            lines.push_back(
                FillFormat(Text(texts, kVerifyCutOff), {std::to_string(s.DeviceTotal)}));
    if (v.Rows == 0) lines.push_back(Text(texts, kVerifyNoRows));
    for (const VerifyHeaderFinding& h : v.Header)
        lines.push_back(
            h.FileValue ? FillFormat(Text(texts, kVerifyHeaderDiffers),
                                     {h.Key, *h.FileValue, h.ArchiveValue})
                        : FillFormat(Text(texts, kVerifyHeaderMissing), {h.Key, h.ArchiveValue}));
    for (const VerifyRowFinding& f : v.RowFindings) lines.push_back(RowLine(texts, f));
    if (!v.MissingCounters.empty()) {
        std::string counters;
        for (int c : v.MissingCounters)
            counters += (counters.empty() ? "" : ", ") + std::to_string(c);
        lines.push_back(FillFormat(Text(texts, kVerifyMissingCounters), {counters}));
    }
    if (v.Deleted > 0)
        lines.push_back(FillFormat(Text(texts, kVerifyDeleted), {std::to_string(v.Deleted)}));
    for (const VerifiedSource& s : v.Later)
        lines.push_back(FillFormat(Text(texts, kVerifyLaterDownload),
                                   {SourceName(texts, s), std::to_string(s.RecordCount - v.Rows)}));
    return lines;
}
