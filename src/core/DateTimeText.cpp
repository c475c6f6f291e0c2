/*
 * Formats a device date as dd/mm/yyyy and a time as h:mm:ss, padding every part to two digits
 * except the hour and year.
 */
#include "core/DateTimeText.h"

namespace {
std::string TwoDigits(unsigned v) {
    // Pads below 10 only: 7 gives "07", while 12 and 123 pass as they are.
    return (v < 10 ? "0" : "") + std::to_string(v);
}
}  // namespace

std::string DateText(const TDate& date) {
    return TwoDigits(date.Day) + "/" + TwoDigits(date.Month) + "/" + std::to_string(date.Year);
}

std::string TimeText(const TTime& time) {
    // The hour is not padded, so 7, 5 and 9 give "7:05:09".
    return std::to_string(time.Hour) + ":" + TwoDigits(time.Mintue) + ":" + TwoDigits(time.Second);
}
