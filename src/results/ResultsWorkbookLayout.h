#pragma once
// The layout of a results workbook, shared by its writer and its reader
// (docs/results-workbook.md describes it for people).
//
// Sheet "Device": the device identity as label / value rows (labels in column A,
// values in column B, a unit in column C), then the calibration block.
// Sheet "Results": the grid's columns 1 on as a table under a frozen title row
// with an autofilter; a column of numbers with units has the units in a column
// of their own right after it, listed by the workbook name "UnitColumns".

#include <cstdint>
#include <string_view>

namespace workbook_layout {

inline constexpr std::string_view kDeviceSheet = "Device";
inline constexpr std::string_view kResultsSheet = "Results";
inline constexpr std::string_view kUnitColumnsName = "UnitColumns";
inline constexpr std::string_view kUnitTitle = "Unit";

inline constexpr std::string_view kHeadingDevice = "Device";
inline constexpr std::string_view kLabelDeviceType = "Device type";
inline constexpr std::string_view kLabelSerial = "Serial number";
inline constexpr std::string_view kLabelFirmware = "Firmware revision";
inline constexpr std::string_view kLabelLanguage = "Language";
inline constexpr std::string_view kLabelUnit = "Unit";
inline constexpr std::string_view kLabelSaved = "Saved";

// The calibration block: the values the device reported, then the status.
inline constexpr std::string_view kHeadingCalibration = "Calibration";
inline constexpr std::string_view kLabelLastCalibration = "Last calibration";
inline constexpr std::string_view kLabelCalibrationCycle = "Calibration cycle";
inline constexpr std::string_view kCycleUnit = "days";
// The status as it stood when the workbook was saved: the due date (or
// "unknown") and the days left or overdue on that day.
inline constexpr std::string_view kLabelCalibrationDue = "Calibration due";
inline constexpr std::string_view kCalibrationUnknown = "unknown";

// The results grid's row colours as cell fills, RGB as the grid draws them.
inline constexpr uint32_t kFillRed = 0xFF0000;
inline constexpr uint32_t kFillGreen = 0x008000;

}  // namespace workbook_layout
