/*
 * Converts between the text of results cells and spreadsheet numbers: dates as serial days in the
 * 1900 system, times as fractions of a day, and plain decimals with an optional trailing unit.
 * TypeCellText turns text into a number only when ShownNumber, given the shape it chose, prints
 * that number back as the very same text, so writing and reading give the text unchanged.
 * ShapeOfFormat reads a number format code, such as one from BuiltInNumberFormat, into such a
 * shape. EscapedCellText and UnescapedCellText map characters a cell cannot hold to and from
 * "_xHHHH_" escapes.
 */
#include "results/WorkbookCells.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/Utf8.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Serial 1 is 1 January 1900; the 1900 system counts a 29 February 1900 that
// never was (serial 60), so from 1 March 1900 on a serial counts from 30 December 1899.
constexpr int64_t kLastSerial = 2958465;  // 31/12/9999

using namespace std::chrono;

// Day 0 of the 1900 system's count from 1 March 1900 on.
constexpr sys_days kSerialBase = sys_days{1899y / December / 30};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Callers must have checked that the positions exist and hold digits.
int Digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Every position must lie inside text.
bool DigitsAt(std::string_view text, std::initializer_list<size_t> positions) {
    for (size_t p : positions)
        if (!IsDigit(text[p])) return false;
    return true;
}

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string DateText(int year, int month, int day) {
    return TwoDigits(day) + "/" + TwoDigits(month) + "/" + std::to_string(year);
}

// seconds must be under a day: 3725 gives "01:02:05".
std::string TimeText(int64_t seconds) {
    return TwoDigits(static_cast<int>(seconds / 3600)) + ":" +
           TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" +
           TwoDigits(static_cast<int>(seconds % 60));
}

// "DD/MM/YYYY" of a real date from 1901 on, as a serial.
std::optional<int64_t> DateSerial(std::string_view text) {
    // Exactly ten characters with slashes at 2 and 5; SerialOfDate then refuses years before 1901
    // and days the month lacks, and such text stays text.
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
    if (!DigitsAt(text, {0, 1, 3, 4, 6, 7, 8, 9})) return std::nullopt;
    return SerialOfDate(Digits(text, 6, 4), Digits(text, 3, 2), Digits(text, 0, 2));
}

// "HH:MM:SS" of a time of day, in seconds.
std::optional<int64_t> TimeSeconds(std::string_view text) {
    // Hours 00 to 23, minutes and seconds 00 to 59: "23:59:59" gives 86399, "24:00:00" gives
    // nothing.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    if (!DigitsAt(text, {0, 1, 3, 4, 6, 7})) return std::nullopt;
    const int h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

// The length of a leading decimal number ("-12.345"), 0 when there is none. At
// most 15 digits, so that a double holds it exactly as written.
size_t NumberLength(std::string_view text, int& decimals) {
    // The sign counts only before digits: "-" alone or "-.5" gives 0. A point counts only when a
    // digit follows, so "12." gives 2 and leaves the point after it; "-12.345" gives 7 with
    // decimals 3.
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    size_t digits = i - intStart;
    if (digits == 0) return 0;
    decimals = 0;
    if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        const size_t fracStart = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        decimals = static_cast<int>(i - fracStart);
        digits += i - fracStart;
    }
    // Sixteen or more digits, both sides of the point counted, give 0 and the text stays text.
    return digits <= 15 ? i : 0;
}

// What may follow a number as its unit: a blank, a letter or a sign such as
// "%" or "‰", never a digit or a separator of dates, times and numbers.
bool StartsUnit(std::string_view rest) {
    // rest must not be empty. Any byte from 0x80 passes, so any non-ASCII character such as "µ"
    // starts a unit; '.', '/', ':', '-' and digits do not, so "1.5.2" is no number with a unit.
    const unsigned char c = static_cast<unsigned char>(rest.front());
    return c == ' ' || c == '%' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 3 gives "0.000", 0 gives "0".
std::string FixedFormat(int decimals) {
    return decimals == 0 ? std::string("0")
                         : "0." + std::string(static_cast<size_t>(decimals), '0');
}

// Empty when the text does not fit 64 characters, as with the fixed form of a value near 1e300.
std::string ToChars(double value, std::chars_format form, int precision = -1) {
    char text[64];
    const auto result = precision < 0
                            ? std::to_chars(text, text + sizeof text, value, form)
                            : std::to_chars(text, text + sizeof text, value, form, precision);
    if (result.ec != std::errc()) return std::string();
    return std::string(text, result.ptr);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape "_xHHHH_" at text[at], its code point or -1.
int EscapeAt(std::string_view text, size_t at) {
    // Needs all seven characters: "_x0041_" gives 0x41; "_x41_" or a non-hex digit gives -1.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int value = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int h = HexValue(text[i]);
        if (h < 0) return -1;
        value = value * 16 + h;
    }
    return value;
}

}  // namespace

std::optional<int64_t> SerialOfDate(int year, int month, int day) {
    // Serials count days from kSerialBase, so from March 1900 on they match the spreadsheet's;
    // years before 1901 are refused, keeping every accepted date clear of the counted day that
    // never was. Month and day below 1 are refused before the unsigned casts, and a day the month
    // lacks fails date.ok().
    if (year < 1901 || year > 9999 || month < 1 || day < 1) return std::nullopt;
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return (sys_days{date} - kSerialBase).count();
}

bool DateOfSerial(int64_t serial, int& year, int& month, int& day) {
    // Serials 1 to 59 lie before the counted day 60, so they count from one day later: serial 1 is
    // kSerialBase plus 2 days, serial 61 is kSerialBase plus 61.
    if (serial < 1 || serial > kLastSerial) return false;
    if (serial == 60) {  // the day the 1900 system counts but the calendar has not
        year = 1900, month = 2, day = 29;
        return true;
    }
    const year_month_day date{kSerialBase + days{serial + (serial < 60 ? 1 : 0)}};
    year = static_cast<int>(date.year());
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
    return true;
}

// Tried in order: date, time, then number; the first that fits wins, so text shaped as a date is
// never read as a plain number.
TypedCell TypeCellText(std::string_view text, bool unitAllowed) {
    TypedCell cell;
    if (const auto serial = DateSerial(text)) {
        cell.Number = static_cast<double>(*serial);
        cell.Shape.Shape = CellShape::Kind::Date;
        cell.NumberFormat = "dd/mm/yyyy";
        return cell;
    }
    if (const auto seconds = TimeSeconds(text)) {
        cell.Number = static_cast<double>(*seconds) / kSecondsPerDay;
        cell.Shape.Shape = CellShape::Kind::Time;
        cell.NumberFormat = "hh:mm:ss";
        return cell;
    }
    int decimals = 0;
    const size_t length = NumberLength(text, decimals);
    if (length == 0) return cell;
    const std::string_view rest = text.substr(length);
    // Anything after the number keeps the cell as text unless units are allowed and it starts like
    // one: "12.50 %" gives 12.5 with unit " %", the blank included; "12abc" without units stays
    // text.
    if (!rest.empty() && !(unitAllowed && StartsUnit(rest))) return cell;
    double value = 0;
    const std::string_view number = text.substr(0, length);
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) return cell;
    const CellShape shape{CellShape::Kind::Fixed, decimals};
    // "007" would come back as "7", and a spreadsheet shows "-0" as "0": those stay text.
    if (ShownNumber(value, shape) != number || (value == 0 && std::signbit(value))) return cell;
    cell.Number = value;
    cell.Shape = shape;
    cell.NumberFormat = FixedFormat(decimals);
    cell.Unit = std::string(rest);
    return cell;
}

// Looser than TypeCellText: the round trip is not checked, so "007 mg" counts here though
// TypeCellText keeps that cell as text.
bool HasNumberWithUnit(std::string_view text) {
    int decimals = 0;
    const size_t length = NumberLength(text, decimals);
    return length > 0 && length < text.size() && StartsUnit(text.substr(length));
}

std::string ShownNumber(double value, const CellShape& shape) {
    // Infinity and NaN print in general form.
    if (!std::isfinite(value)) return ToChars(value, std::chars_format::general);
    switch (shape.Shape) {
        case CellShape::Kind::Fixed:
            return ToChars(value, std::chars_format::fixed, shape.Decimals);
        case CellShape::Kind::Date: {
            int y, m, d;
            if (value >= 0 && value < kLastSerial + 1 &&
                DateOfSerial(static_cast<int64_t>(std::floor(value)), y, m, d))
                return DateText(y, m, d);
            break;
        }
        case CellShape::Kind::Time: {
            // Only the fraction of the day counts, rounded to the second; a fraction that rounds
            // to 86400 seconds wraps to "00:00:00", and 0.5 gives "12:00:00".
            int64_t seconds = std::llround((value - std::floor(value)) * kSecondsPerDay);
            if (seconds >= kSecondsPerDay) seconds -= kSecondsPerDay;
            return TimeText(seconds);
        }
        case CellShape::Kind::DateTime: {
            if (value < 0 || value > kLastSerial + 1) break;
            // The whole value is rounded to seconds first, so a time that rounds to midnight moves
            // to the next day; 2.5 gives serial 2 at "12:00:00".
            const int64_t total = std::llround(value * kSecondsPerDay);
            int y, m, d;
            if (DateOfSerial(total / kSecondsPerDay, y, m, d))
                return DateText(y, m, d) + " " + TimeText(total % kSecondsPerDay);
            break;
        }
        case CellShape::Kind::General:
            break;
    }
    // General shape and dates out of range: whole numbers below 1e15 print without a point (3.0
    // gives "3"), others in the shortest general form (0.1 gives "0.1").
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        return ToChars(value, std::chars_format::fixed, 0);
    return ToChars(value, std::chars_format::general);
}

CellShape ShapeOfFormat(std::string_view code) {
    // Only the first section is read; quoted text, bracketed parts other than elapsed hours or
    // seconds, and the character after a backslash, _ or * are skipped.
    bool date = false, time = false, digits = false, general = false;
    int decimals = 0;
    bool afterPoint = false, countingDecimals = false;
    std::string letters;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;  // only the first section (positive numbers) matters here
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            countingDecimals = false;
            continue;
        }
        if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) break;
            // [h], [mm], [ss]: elapsed time
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            if (!inside.empty() &&
                (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 's' || inside[0] == 'S'))
                time = true;
            i = end;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            countingDecimals = false;
            continue;
        }
        // Letters are folded to lower case; 'm' sets neither flag since it can mean months or
        // minutes.
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower == 'y' || lower == 'd') date = true;
        if (lower == 'h' || lower == 's') time = true;
        if (lower >= 'a' && lower <= 'z') letters += lower;
        // Digit placeholders after the first point count as decimals until another character
        // comes: "#,##0.00" gives 2, and so does "0.00%".
        if (c == '0' || c == '#' || c == '?') {
            digits = true;
            if (countingDecimals) ++decimals;
        } else if (c == '.' && !afterPoint) {
            afterPoint = countingDecimals = true;
        } else {
            countingDecimals = false;
        }
    }
    // Letters outside quotes and brackets reveal "General"; an 'e' marks scientific form, so
    // "0.00E+00" is not Fixed.
    if (letters.find("general") != std::string::npos) general = true;

    CellShape shape;
    // Date and time together give DateTime ("m/d/yy h:mm"), digits alone give Fixed; "General",
    // "@" or an empty code leave the default-constructed shape.
    if (date && time)
        shape.Shape = CellShape::Kind::DateTime;
    else if (date)
        shape.Shape = CellShape::Kind::Date;
    else if (time)
        shape.Shape = CellShape::Kind::Time;
    else if (digits && !general && letters.find('e') == std::string::npos) {
        shape.Shape = CellShape::Kind::Fixed;
        shape.Decimals = decimals;
    }
    return shape;
}

// Codes of the workbook format's built-in number format ids; an id with no case gives an empty
// code.
std::string_view BuiltInNumberFormat(int id) {
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 14:
            return "mm-dd-yy";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "m/d/yy h:mm";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 49:
            return "@";
        default:
            return "";
    }
}

std::string EscapedCellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[16];
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8Sequence(text, i, cp);
        // A byte that starts no valid UTF-8 sequence becomes U+FFFD and the scan moves on by one
        // byte.
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        // Controls other than tab and newline, and the two noncharacters, cannot stand in cell XML
        // and become escapes: a carriage return becomes "_x000D_".
        const bool unfit = (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF;
        if (unfit) {
            std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(cp));
            out += escape;
        } else if (cp == '_' && EscapeAt(text, i) >= 0) {
            out += "_x005F_";  // a literal "_xHHHH_" keeps its underscore
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string UnescapedCellText(std::string_view text) {
    // Without "_x" there is nothing to undo and the text is copied as it is.
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const int cp = EscapeAt(text, i);
        // Surrogate values cannot be written as UTF-8, so such escapes stay as written; any other
        // escape becomes its character and its seven characters are consumed.
        if (cp >= 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf8(out, static_cast<char32_t>(cp));
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}
