// Due date and days left of a calibration, counted on the calendar.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/TextTable.h"
#include "results/CalibrationStatus.h"

namespace {

using namespace std::chrono;
using State = CalibrationStatus::State;

// Checks how a calibration date and cycle length become a due date, the days left and one line of
// text, all by calendar arithmetic. Each table case goes through CalibrationStatusOf with a fixed
// today, then through CalibrationStatusText with an empty TextTable, so the built-in English
// wording is checked along with the numbers. The unknown-input table holds impossible dates, year
// 0 and cycles of zero or less, each of which must give State::Unknown and no date text.
// CalendarDateOf turns a std::tm into a calendar day, and the last test shows a language file's
// line replacing the built-in text.
year_month_day Day(int y, unsigned m, unsigned d) {
    return year_month_day{year{y}, month{m}, day{d}};
}

// One row of the due-date table: the last calibration and its cycle in days, the day taken as
// today, and the state, due date, signed days left and text that must follow.
struct DueCase {
    const char* what;
    TDate last;
    int32_t cycle;
    year_month_day today;
    State state;
    TDate due;
    int32_t daysLeft;
    const char* text;
};

class CalibrationDue : public ::testing::TestWithParam<DueCase> {};

// Due date is last plus cycle days on the calendar, days left is due minus today. For example,
// 2026-03-09 plus 365 gives 2027-03-09, and from 2026-12-11 that is 20 + 31 + 28 + 9 = 88 days.
TEST_P(CalibrationDue, GivesTheCalendarDueDateAndDaysLeft) {
    const DueCase& c = GetParam();
    // Today is passed in rather than read from the clock, so each case always gives the same
    // result.
    const CalibrationStatus status = CalibrationStatusOf(c.last, c.cycle, c.today);
    EXPECT_EQ(status.Status, c.state) << c.what;
    EXPECT_EQ(status.DueDate.Year, c.due.Year) << c.what;
    EXPECT_EQ(status.DueDate.Month, c.due.Month) << c.what;
    EXPECT_EQ(status.DueDate.Day, c.due.Day) << c.what;
    EXPECT_EQ(status.DaysLeft, c.daysLeft) << c.what;
    TextTable noLanguageFile;
    // A default TextTable has no language file, so the expected strings are the built-in wording.
    EXPECT_EQ(CalibrationStatusText(noLanguageFile, status), c.text) << c.what;
}

// The cases place the DueSoon limit: 30 days left is DueSoon and 31 is Due, 0 (today) is still
// DueSoon, and -1 is Overdue. Leap days count: 2024-01-31 plus 30 days passes 29 February and
// lands on 1 March. Overdue text shows the count without its sign: from 2025-03-09 to 2026-12-13
// is 365 + 279 = 644 days, so DaysLeft is -644. The text uses "day" for one, "days" otherwise, and
// "(today)" for zero.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationDue,
                         ::testing::Values(DueCase{"a year without a leap day",
                                                   {2026, 3, 9},
                                                   365,
                                                   Day(2026, 12, 11),
                                                   State::Due,
                                                   {2027, 3, 9},
                                                   88,
                                                   "Calibration due 09/03/2027 (in 88 days)"},
                                           DueCase{"a cycle across 29 February",
                                                   {2023, 3, 1},
                                                   365,
                                                   Day(2023, 6, 1),
                                                   State::Due,
                                                   {2024, 2, 29},
                                                   273,
                                                   "Calibration due 29/02/2024 (in 273 days)"},
                                           DueCase{"from a leap day",
                                                   {2024, 2, 29},
                                                   365,
                                                   Day(2025, 1, 29),
                                                   State::DueSoon,
                                                   {2025, 2, 28},
                                                   30,
                                                   "Calibration due 28/02/2025 (in 30 days)"},
                                           DueCase{"31 days left is not soon",
                                                   {2024, 2, 29},
                                                   365,
                                                   Day(2025, 1, 28),
                                                   State::Due,
                                                   {2025, 2, 28},
                                                   31,
                                                   "Calibration due 28/02/2025 (in 31 days)"},
                                           DueCase{"a month end in a leap year",
                                                   {2024, 1, 31},
                                                   30,
                                                   Day(2024, 2, 1),
                                                   State::DueSoon,
                                                   {2024, 3, 1},
                                                   29,
                                                   "Calibration due 01/03/2024 (in 29 days)"},
                                           DueCase{"a month end in a common year",
                                                   {2023, 1, 31},
                                                   28,
                                                   Day(2023, 2, 27),
                                                   State::DueSoon,
                                                   {2023, 2, 28},
                                                   1,
                                                   "Calibration due 28/02/2023 (in 1 day)"},
                                           DueCase{"over the year end",
                                                   {2026, 12, 31},
                                                   1,
                                                   Day(2026, 12, 31),
                                                   State::DueSoon,
                                                   {2027, 1, 1},
                                                   1,
                                                   "Calibration due 01/01/2027 (in 1 day)"},
                                           DueCase{"due today",
                                                   {2025, 12, 13},
                                                   365,
                                                   Day(2026, 12, 13),
                                                   State::DueSoon,
                                                   {2026, 12, 13},
                                                   0,
                                                   "Calibration due 13/12/2026 (today)"},
                                           DueCase{"one day overdue",
                                                   {2025, 12, 13},
                                                   365,
                                                   Day(2026, 12, 14),
                                                   State::Overdue,
                                                   {2026, 12, 13},
                                                   -1,
                                                   "Calibration overdue since 13/12/2026 (1 day)"},
                                           DueCase{
                                               "long overdue, over a leap year",
                                               {2024, 3, 9},
                                               365,
                                               Day(2026, 12, 13),
                                               State::Overdue,
                                               {2025, 3, 9},
                                               -644,
                                               "Calibration overdue since 09/03/2025 (644 days)"},
                                           DueCase{"a cycle of the largest reported value",
                                                   {2020, 1, 1},
                                                   65535,
                                                   Day(2026, 1, 1),
                                                   State::Due,
                                                   {2199, 6, 6},
                                                   63343,
                                                   "Calibration due 06/06/2199 (in 63343 days)"}));

// An input that cannot yield a due date: an impossible last calibration or a cycle of zero or
// less.
struct UnknownCase {
    const char* what;
    TDate last;
    int32_t cycle;
};

class CalibrationUnknown : public ::testing::TestWithParam<UnknownCase> {};

// A fixed today keeps the cases apart from the clock; none of them may produce a date or day count
// in the text.
TEST_P(CalibrationUnknown, ImplausibleInputGivesUnknownNeverADate) {
    const UnknownCase& c = GetParam();
    const CalibrationStatus status = CalibrationStatusOf(c.last, c.cycle, Day(2026, 12, 13));
    EXPECT_EQ(status.Status, State::Unknown) << c.what;
    TextTable noLanguageFile;
    EXPECT_EQ(CalibrationStatusText(noLanguageFile, status), "Calibration: unknown") << c.what;
}

// "31 April" and "29 February of 2023" would roll over under std::tm normalising, but here they
// must count as invalid, not become 1 May or 1 March. An all-zero date with cycle 0 stands for a
// device that has not reported a calibration.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationUnknown,
                         ::testing::Values(UnknownCase{"month 0", {2026, 0, 9}, 365},
                                           UnknownCase{"month 13", {2026, 13, 9}, 365},
                                           UnknownCase{"day 0", {2026, 3, 0}, 365},
                                           UnknownCase{"day 32", {2026, 1, 32}, 365},
                                           UnknownCase{"31 April", {2026, 4, 31}, 365},
                                           UnknownCase{"29 February of 2023", {2023, 2, 29}, 365},
                                           UnknownCase{"nothing reported yet", {0, 0, 0}, 0},
                                           UnknownCase{"year 0", {0, 3, 9}, 365},
                                           UnknownCase{"cycle 0", {2026, 3, 9}, 0},
                                           UnknownCase{"a negative cycle", {2026, 3, 9}, -30}));

// CalendarDateOf normalises the std::tm fields the way mktime would, so an out-of-range day
// carries into the next month instead of being rejected. Input dates are treated the other way.
TEST(CalibrationToday, TakesTheDateOfAnUnnormalisedWallClockTime) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 1;    // February
    // tm_mon counts from 0, so 1 is February. 2026 has no 29 February, so the date carries over to
    // 1 March.
    t.tm_mday = 29;  // 2026 is a common year: 1 March
    EXPECT_EQ(CalendarDateOf(t), Day(2026, 3, 1));
    t.tm_mon = 11;
    t.tm_mday = 31;
    EXPECT_EQ(CalendarDateOf(t), Day(2026, 12, 31));
}

// A language file with a [Calibration] section replaces the built-in text for a due calibration.
TEST(CalibrationText, ComesFromTheLanguageFileWithDateAndDaysFilledIn) {
    TextTable texts;
    texts.Exists = true;
    // The two %s fill in order: the due date as dd/mm/yyyy, then the days left as a plain number.
    texts.Lines = {"[Calibration]", "C0=Kalibrierung am %s (noch %s Tage)"};
    CalibrationStatus status;
    status.Status = State::Due;
    status.DueDate = {2027, 3, 9};
    status.DaysLeft = 88;
    // The date uses the same day-first format as the built-in text, whatever language the line is
    // in.
    EXPECT_EQ(CalibrationStatusText(texts, status), "Kalibrierung am 09/03/2027 (noch 88 Tage)");
}

}  // namespace
