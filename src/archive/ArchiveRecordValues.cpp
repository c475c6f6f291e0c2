/*
 * Builds the archive's values for one test from one of two inputs: a downloaded record together
 * with its row in the results grid, or the text fields of one data row of a results file. A
 * downloaded record keeps its raw fields and takes its mode and unit from the device's codes. A
 * file row has its counter, date and time parsed as numbers; its mode, unit and alcohol flag are
 * found by matching its cells against the ShownWords that ShownWordsOf builds, so those words must
 * be built before any file row is read. PackTaken folds a date and time into the single sortable
 * number that the archive's "taken" column and the day bounds use.
 */
#include "archive/ArchiveRecordValues.h"

#include <string_view>

#include "results/RecordDecoding.h"
#include "results/ResultsSummary.h"
#include "results/ResultsTexts.h"

namespace {

std::string Trimmed(const std::string& text) {
    return TrimmedCell(text);
}

// Both the language table's text and the built-in fallback are kept, so rows written in either
// wording are recognised; empty words are dropped, so a blank cell can never match one.
void AddWord(std::vector<std::string>& words, const TextTable& texts, const TextRef& ref) {
    for (const std::string& w : {Trimmed(Text(texts, ref)), Trimmed(std::string(ref.Fallback))})
        if (!w.empty()) words.push_back(w);
}

// Exact match after trimming; the quick words are tried first, then passive, then active, and a
// word in no list gives no mode.
std::optional<ArchiveTestMode> ModeOfWord(const std::string& cell, const ShownWords& words) {
    const std::string w = Trimmed(cell);
    for (const auto& q : words.Quick)
        if (w == q) return ArchiveTestMode::Quick;
    for (const auto& p : words.Passive)
        if (w == p) return ArchiveTestMode::Passive;
    for (const auto& a : words.Active)
        if (w == a) return ArchiveTestMode::Active;
    return std::nullopt;
}

// The unit of a numeric result: the label it ends with, after a number.
std::optional<ArchiveUnit> UnitOfResult(const std::string& cell, const ShownWords& words) {
    const std::string r = Trimmed(cell);
    std::optional<ArchiveUnit> best;
    size_t bestLength = 0;
    // A label counts only when it is strictly shorter than the cell and follows a blank or a
    // digit, so a label that is just the tail of a longer word is skipped; the longest such label
    // wins whatever the order of Units. With labels "ab" and "xab", the cell "5 xab" skips "ab"
    // (it follows 'x') and takes "xab".
    for (const auto& [label, unit] : words.Units) {
        if (label.size() <= bestLength || r.size() <= label.size()) continue;
        if (r.compare(r.size() - label.size(), label.size(), label) != 0) continue;
        const char before = r[r.size() - label.size() - 1];
        if (before != ' ' && (before < '0' || before > '9')) continue;
        best = unit;
        bestLength = label.size();
    }
    return best;
}

// Only plain digits are accepted: no sign, no blanks, and never empty. The limit of 9 digits keeps
// v below 1,000,000,000, so it cannot overflow an int before it is compared with max.
bool ParseNumber(std::string_view text, int max, int& out) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

}  // namespace

// The year takes 16 bits, and each of the five later parts takes one byte below it, so comparing
// the numbers compares dates in calendar order. For example, 2024-03-05 12:30:45 packs as
// ((((2024*256+3)*256+5)*256+12)*256+30)*256+45. Any part wider than its field is masked down to
// fit.
int64_t PackTaken(const TDate& date, const TTime& time) {
    int64_t v = static_cast<int64_t>(date.Year & 0xFFFF);
    for (int part :
         {int(date.Month), int(date.Day), int(time.Hour), int(time.Mintue), int(time.Second)})
        v = v * 256 + (part & 0xFF);
    return v;
}

int64_t TakenDayStart(int year, int month, int day) {
    return PackTaken(TDate{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)}, TTime{});
}

// Adding 0xFFFFFF sets the three time bytes to 255 each, which is above any real time, so every
// packed value of that day lies between the start and this end.
int64_t TakenDayEnd(int year, int month, int day) {
    return TakenDayStart(year, month, day) + 0xFFFFFF;
}

ShownWords ShownWordsOf(const TextTable& texts) {
    ShownWords w;
    AddWord(w.Quick, texts, kContentQuickTest);
    AddWord(w.Passive, texts, kContentPassiveTest);
    AddWord(w.Active, texts, kContentActiveTest);
    const std::pair<TextRef, ArchiveUnit> units[] = {
        {kUnitMgL, ArchiveUnit::MgL},         {kUnitUg100ml, ArchiveUnit::Ug100ml},
        {kUnitPercent, ArchiveUnit::Percent}, {kUnitPerMille, ArchiveUnit::PerMille},
        {kUnitMg100ml, ArchiveUnit::Mg100ml},
    };
    // Each unit gets both of its labels, so a unit can appear twice in Units, once for each
    // wording.
    for (const auto& [ref, unit] : units) {
        for (const std::string& label :
             {Trimmed(Text(texts, ref)), Trimmed(std::string(ref.Fallback))})
            if (!label.empty()) w.Units.emplace_back(label, unit);
    }
    w.AlcoholWord = AlcoholWord(texts);
    return w;
}

ArchiveRecordValues RecordOfDownloaded(const DownloadedRecord& record, const ResultsGrid& grid,
                                       int row) {
    const TestRecord& r = record.Raw;
    ArchiveRecordValues v;
    v.SourceRow = row;
    v.Counter = r.Counter;
    v.Date = r.Date;
    v.Time = r.Time;
    // Packs the test type into bits 0 to 1, the result kind from bit 2 and the unit code from bit
    // 4, so the record's codes are stored together in one integer.
    v.ModeByte = static_cast<int>(r.TestType | (r.ResultKind << 2) | (r.UnitCode << 4));
    v.Reading = r.Reading;
    v.SecondReading = r.SecondReading;
    v.Temperature = r.Temperature;
    v.Slope = r.Slope;
    v.FreeText = record.FreeText;
    // Type 1 is quick, 2 is passive, and any other value is active. A numeric result takes its
    // unit code as the unit, with every code from 4 upward taken as Mg100ml (code 7 becomes 4); a
    // result shown as a word gets no unit.
    v.TestMode = r.TestType == 1   ? ArchiveTestMode::Quick
                 : r.TestType == 2 ? ArchiveTestMode::Passive
                                   : ArchiveTestMode::Active;
    // A yes/no word has no unit; a number is shown in the unit of its code.
    if (!ShowsResultWord(r)) v.Unit = static_cast<ArchiveUnit>(r.UnitCode < 4 ? r.UnitCode : 4);
    // The shown cells are copied exactly as the download's grid holds them, from columns 2 to 5.
    v.ShownMode = grid.Cell(2, row);
    v.ShownResult = grid.Cell(3, row);
    v.ShownDate = grid.Cell(4, row);
    v.ShownTime = grid.Cell(5, row);
    v.Alcohol = record.Result == TestResult::Alcohol;
    return v;
}

bool ParseThreeNumbers(const std::string& cell, char separator, int (&out)[3],
                       const int (&max)[3]) {
    const std::string text = Trimmed(cell);
    std::string_view rest(text);
    for (int i = 0; i < 3; ++i) {
        // The first two numbers end at the separator and the third runs to the end, so
        // "05/03/2024/1" fails because its third part "2024/1" is not all digits.
        const size_t at = i < 2 ? rest.find(separator) : rest.size();
        if (at == std::string_view::npos) return false;
        if (!ParseNumber(rest.substr(0, at), max[i], out[i])) return false;
        rest = i < 2 ? rest.substr(at + 1) : std::string_view();
    }
    return true;
}

std::optional<ArchiveRecordValues> RecordOfFileRow(const std::vector<std::string>& fields, int row,
                                                   const ShownWords& words, FileRowFault* fault) {
    // Sets *fault only when the caller gave one, and gives the empty result that every failed
    // parse returns.
    const auto unreadable = [fault](FileRowFault which) {
        if (fault) *fault = which;
        return std::nullopt;
    };
    // A field past the end of a short row reads as empty, so the row fails its counter, date or
    // time check instead of reading out of range.
    const auto field = [&](size_t i) -> const std::string& {
        static const std::string empty;
        return i < fields.size() ? fields[i] : empty;
    };
    ArchiveRecordValues v;
    v.SourceRow = row;
    if (!ParseNumber(Trimmed(field(0)), 65535, v.Counter)) return unreadable(FileRowFault::Counter);
    int date[3] = {}, time[3] = {};
    // The date is read day/month/year, so date[2] is the year; its limit of 65535 is the 16 bits
    // that PackTaken keeps for the year.
    if (!ParseThreeNumbers(field(3), '/', date, {255, 255, 65535}))
        return unreadable(FileRowFault::Date);
    if (!ParseThreeNumbers(field(4), ':', time, {255, 255, 255}))
        return unreadable(FileRowFault::Time);
    // The fault is reset only once all three parses have succeeded, because no field read after
    // this point can fail.
    if (fault) *fault = FileRowFault::None;
    v.Date = TDate{date[2], static_cast<uint8_t>(date[1]), static_cast<uint8_t>(date[0])};
    v.Time = TTime{static_cast<uint8_t>(time[0]), static_cast<uint8_t>(time[1]),
                   static_cast<uint8_t>(time[2])};
    v.ShownMode = field(1);
    v.ShownResult = field(2);
    v.ShownDate = field(3);
    v.ShownTime = field(4);
    // These derived fields stay empty when no known word or label matches, rather than the row
    // failing.
    v.TestMode = ModeOfWord(v.ShownMode, words);
    v.Unit = UnitOfResult(v.ShownResult, words);
    v.Alcohol = FoundAlcohol(v.ShownResult, words.AlcoholWord);
    return v;
}
