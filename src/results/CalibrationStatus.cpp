/*
 * Turns a stored calibration date and the clock's local time into std::chrono calendar dates. It
 * counts whole days from today to the due date and maps that count to a state and to a text from
 * the language file. Any impossible or out-of-range input leaves the default Unknown status.
 */
#include "results/CalibrationStatus.h"

#include "core/DateTimeText.h"
#include "results/CalibrationTexts.h"

namespace {

using namespace std::chrono;

constexpr int kFirstPlausibleYear = 1970;
constexpr int kLastPlausibleYear = 9999;

// Callers pass only checked dates with years up to 9999, so month and day fit in uint8_t.
TDate TDateOf(const year_month_day& date) {
    return TDate{static_cast<int32_t>(static_cast<int>(date.year())),
                 static_cast<uint8_t>(static_cast<unsigned>(date.month())),
                 static_cast<uint8_t>(static_cast<unsigned>(date.day()))};
}

}  // namespace

bool CalendarDateOf(const TDate& date, year_month_day& out) {
    if (date.Year < kFirstPlausibleYear || date.Year > kLastPlausibleYear) return false;
    const year_month_day ymd{year{date.Year}, month{date.Month}, day{date.Day}};
    // ok() rejects dates such as 31 April or 29 February 2023, which the constructors accept.
    if (!ymd.ok()) return false;
    out = ymd;
    return true;
}

year_month_day CalendarDateOf(const std::tm& localTime) {
    // std::tm may come unnormalised (month 12, day 0 or 32); counting from the
    // first of the month normalises it as mktime would, without time zones.
    const year_month ym =
        year_month{year{localTime.tm_year + 1900}, January} + months{localTime.tm_mon};
    // Example: tm_mon 12 in 2024 gives January 2025, and tm_mday 0 then gives 31 December 2024.
    return year_month_day{sys_days{ym / 1} + days{localTime.tm_mday - 1}};
}

CalibrationStatus CalibrationStatusOf(const TDate& lastCalibration, int32_t cycleDays,
                                      year_month_day today) {
    CalibrationStatus status;
    year_month_day last;
    if (cycleDays <= 0 || !CalendarDateOf(lastCalibration, last) || !today.ok()) return status;
    const sys_days due = sys_days{last} + days{cycleDays};
    const year_month_day dueDate{due};
    // A due date beyond year 9999 leaves the status Unknown.
    if (static_cast<int>(dueDate.year()) > kLastPlausibleYear) return status;
    status.DueDate = TDateOf(dueDate);
    // Example: last calibration on 1 March 2027 with a 10-day cycle is due on 11 March. Seen on 10
    // March, DaysLeft is 1, which is DueSoon because 1 ≤ 30.
    status.DaysLeft = static_cast<int32_t>((due - sys_days{today}).count());
    if (status.DaysLeft < 0)
        status.Status = CalibrationStatus::State::Overdue;
    else if (status.DaysLeft <= kCalibrationSoonDays)
        status.Status = CalibrationStatus::State::DueSoon;
    else
        status.Status = CalibrationStatus::State::Due;
    return status;
}

std::string CalibrationStatusText(const TextTable& texts, const CalibrationStatus& status) {
    using State = CalibrationStatus::State;
    if (status.Status == State::Unknown) return Text(texts, kCalUnknownText);
    const std::string date = DateText(status.DueDate);
    const int32_t days = status.DaysLeft;
    // Days 0, 1 and -1 have their own texts that fill in only the date. Other counts also pass the
    // number of days, made positive when overdue.
    if (days == 0) return FillFormat(Text(texts, kCalDueTodayText), {date});
    if (days == 1) return FillFormat(Text(texts, kCalDueTomorrowText), {date});
    if (days == -1) return FillFormat(Text(texts, kCalOverdueOneDayText), {date});
    if (days < 0) return FillFormat(Text(texts, kCalOverdueText), {date, std::to_string(-days)});
    return FillFormat(Text(texts, kCalDueText), {date, std::to_string(days)});
}
