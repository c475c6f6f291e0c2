#pragma once
// When the breathalyser is due for calibration: the date of its last calibration
// plus its calibration cycle, counted in calendar days against today's date.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/AlcoholInformation.h"
#include "core/TextTable.h"

struct CalibrationStatus {
    enum class State {
        Unknown,  // no plausible calibration date or cycle
        Due,      // more than kCalibrationSoonDays left
        DueSoon,  // kCalibrationSoonDays or fewer left, today included
        Overdue,  // the due date has passed
    };
    State Status = State::Unknown;
    TDate DueDate;         // valid unless Unknown
    int32_t DaysLeft = 0;  // due date minus today; negative when overdue
};

// Days before the due date from which the status counts as soon.
inline constexpr int32_t kCalibrationSoonDays = 30;

// A calendar date from a TDate, or nothing for a date that does not exist or
// lies outside the years a calibration can plausibly carry (1970-9999).
bool CalendarDateOf(const TDate& date, std::chrono::year_month_day& out);

// Today's date from the local wall-clock time of a Clock.
std::chrono::year_month_day CalendarDateOf(const std::tm& localTime);

// The status for a last calibration and a cycle in days, seen on today. A
// cycle of 0 days or less, and a last calibration that is no calendar date
// (month 0 or 13, day 0, 31 April, 29 February of a common year, year 0), give
// Unknown.
CalibrationStatus CalibrationStatusOf(const TDate& lastCalibration, int32_t cycleDays,
                                      std::chrono::year_month_day today);

// The status as the user reads it: "Calibration due 09/03/2027 (in 88 days)",
// "... (today)", "Calibration overdue since 09/03/2027 (5 days)" or
// "Calibration: unknown", from the language file.
std::string CalibrationStatusText(const TextTable& texts, const CalibrationStatus& status);
