#pragma once
// Grid text as workbook cells and back. The results grid holds text; a workbook
// holds typed cells. A cell is typed only when the way it is shown gives back the
// very same text, so a workbook read back always fills the grid with the text
// that was saved:
//   "05/03/2016"  -> a date (day serial) shown as dd/mm/yyyy
//   "09:05:30"    -> a time (fraction of a day) shown as hh:mm:ss
//   "1.23 mg/l"   -> the number 1.23 shown as 0.00, and " mg/l" for the unit column
//   "42"          -> the number 42 shown as 0
// Anything else stays text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a number cell is shown, as far as the grid text needs it.
struct CellShape {
    enum class Kind { General, Fixed, Date, Time, DateTime };
    Kind Shape = Kind::General;
    int Decimals = 0;  // Fixed only
};

// A grid text as a cell: a number with the shape it is shown in and the text
// after it (the unit), or, when Number is empty, plain text.
struct TypedCell {
    std::optional<double> Number;
    CellShape Shape;
    std::string NumberFormat;  // the spreadsheet number format for Shape
    std::string Unit;          // text after the number, as it stands ("" for none)
};

// The typed form of a grid text. unitAllowed: whether text may follow a number
// (the column has a unit column beside it).
TypedCell TypeCellText(std::string_view text, bool unitAllowed);

// Whether the text is a number followed by a unit ("1.23 mg/l", "35 ug/100ml").
bool HasNumberWithUnit(std::string_view text);

// The text of a number cell as shown in the given shape.
std::string ShownNumber(double value, const CellShape& shape);

// The shape of a spreadsheet number format code ("0.00", "dd/mm/yyyy", ...).
CellShape ShapeOfFormat(std::string_view code);

// The format code of a built-in number format id, or "" for unknown ids.
std::string_view BuiltInNumberFormat(int id);

// Spreadsheet day serials (1900 date system) for calendar dates and back.
// SerialOfDate is defined for real dates of the years 1901 to 9999.
std::optional<int64_t> SerialOfDate(int year, int month, int day);
bool DateOfSerial(int64_t serial, int& year, int& month, int& day);

// Text as a workbook string holds it: characters that XML cannot carry (control
// characters other than tab and line feed, U+FFFE, U+FFFF) and text that looks
// like such an escape ("_x0041_") are written as _xHHHH_; bytes that are not
// UTF-8 become U+FFFD, as the window shows them.
std::string EscapedCellText(std::string_view text);
// The reverse of EscapedCellText for a string read from a workbook.
std::string UnescapedCellText(std::string_view text);
