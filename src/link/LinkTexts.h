/*
 * Lists the logged and displayed texts of the device link as TextRef entries: a section name, an
 * offset within it, and the text used as the fallback. Several entries share a section and offset
 * but carry different fallbacks, so the same slot can appear with different wording or case
 * depending on the report that uses it. Texts that end in a space, such as "Date: " or "Total
 * Number of Records: ", are prefixes: their callers append the value, as RecordMemoryReport does
 * with the record count. kLinkTexts collects all fifty-one entries in one array.
 */
#pragma once
// Texts of the device link: frame handling, the record download and the report
// handlers. Some offsets carry different fallbacks in different reports (for
// example [Hint] 23 is "Error!", "Error" or "error"); each use is listed as it is
// shown.

#include "core/TextTable.h"

// Frame codec
inline constexpr TextRef kSendDatumText{"[Hint]", 3, "Send Datum: "};
inline constexpr TextRef kTxErrorText{"[Hint]", 4, "TX Error!"};
// Offset 23 of [Hint] also backs kDeviceInfoErrorText, kConfigErrorText and kConfigErrorLowerText,
// each with its own fallback.
inline constexpr TextRef kChecksumErrorText{"[Hint]", 23, "Error!"};

// Record download
inline constexpr TextRef kSystemBusyText{"[Warning]", 2, "System is busy!"};
// The fallback is split over three string literals, which the compiler joins into one text.
inline constexpr TextRef kOnlyKovanText{
    "[Hint]", 62,
    "This function only support the \"KOVAN\" model, please check this is the \"KOVAN\" model as "
    "your breathalyser."};

// Device information and status reports
inline constexpr TextRef kRunStatusText{"[Hint]", 10, "Run Status:"};
inline constexpr TextRef kCalErrorNumberText{"[Hint]", 11, "Calibration error number:"};
// This shares offset 23 with kChecksumErrorText but falls back to "Error" instead of "Error!".
inline constexpr TextRef kDeviceInfoErrorText{"[Hint]", 23, "Error"};
// Offset 13 is shared with kBrevalonModelText, with a different fallback.
inline constexpr TextRef kModelNameText{"[Hint]", 13, "Model Name:"};
inline constexpr TextRef kModelSNText{"[Hint]", 5, "Model SN:"};
inline constexpr TextRef kSoftwareVersionText{"[Hint]", 14, "Software Version:"};
inline constexpr TextRef kHardwareVersionText{"[Hint]", 15, "Hardware Version:"};
// Offset 16 appears only here.
inline constexpr TextRef kLastCalibrationText{"[Hint]", 16, "Last Calibration:"};
inline constexpr TextRef kCalibrationCycleText{"[Hint]", 17, "Calibration Cycle:"};
inline constexpr TextRef kCurrentLanguageText{"[Hint]", 18, "Current Language:"};
inline constexpr TextRef kCurrentUnitText{"[Hint]", 19, "Current Unit:"};
// Offsets 8 and 9 are date and time prefixes; the value follows the trailing space.
inline constexpr TextRef kDateText{"[Hint]", 8, "Date: "};
inline constexpr TextRef kTimeText{"[Hint]", 9, "Time: "};
// Offset 32 is also used by kDegreeText, whose fallback is " Degree".
inline constexpr TextRef kFirmwareInfoErrorText{"[Hint]", 32, "Error"};
inline constexpr TextRef kFirmwareInfoTitleText{"[Hint]", 61, "Information on Brevalon Model>>"};
// This shares offset 13 with kModelNameText.
inline constexpr TextRef kBrevalonModelText{"[Hint]", 13, "Brevalon Model:"};
inline constexpr TextRef kFirmwareVersionText{"[Hint]", 14, "Firmware Version:"};
inline constexpr TextRef kCalibrationErrorText{"[Hint]", 24, "Calibration Error:"};
// The same offset 18 as kCurrentLanguageText and kSettingsLanguageText, with a lower-case
// fallback.
inline constexpr TextRef kCurrentLanguageLowerText{"[Hint]", 18, "Current language:"};
inline constexpr TextRef kMemoryStatusText{"[Hint]", 26, "Memory Status:"};
inline constexpr TextRef kPressureText{"[Hint]", 29, "Pressure:"};
inline constexpr TextRef kVoltageText{"[Hint]", 30, "Voltage:"};
// The trailing space separates the temperature value that follows.
inline constexpr TextRef kTemperatureText{"[Hint]", 31, "Temperature: "};
inline constexpr TextRef kDegreeText{"[Hint]", 32, " Degree"};

// Configuration reports
inline constexpr TextRef kConfigErrorLowerText{"[Hint]", 23, "error"};
inline constexpr TextRef kConfigErrorText{"[Hint]", 23, "Error"};
inline constexpr TextRef kBrightnessText{"[Hint]", 34, "Brightness: "};
inline constexpr TextRef kKeyToneText{"[Hint]", 35, "Key Tone: "};
// Offset 19 is shared with kCurrentUnitText; this fallback ends in a space so the value can be
// appended.
inline constexpr TextRef kSettingsUnitText{"[Hint]", 19, "Current Unit: "};
inline constexpr TextRef kSettingsLanguageText{"[Hint]", 18, "Current Language: "};
inline constexpr TextRef kAlcoholLimitText{"[Hint]", 38, "Alcohol Limit Value: "};
inline constexpr TextRef kCalBlowText{"[Hint]", 39, "Cal. Blow: "};
inline constexpr TextRef kFlowThresholdText{"[Hint]", 40, "Flow Threshold: "};
inline constexpr TextRef kCalSlopeText{"[Hint]", 41, "Cal. Slope: "};
inline constexpr TextRef kBrACRatioText{"[Hint]", 42, "BrAC/BAC Ratio: "};
// Offset 7 appears only here; the logo text follows the space.
inline constexpr TextRef kStartLogoText{"[Hint]", 7, "Start Logo text: "};

// Record memory and deletion
inline constexpr TextRef kTotalRecordsText{"[Hint]", 49, "Total Number of Records: "};
inline constexpr TextRef kLastRecordIndexText{"[Hint]", 50, "Index of Last Records: "};
// RecordMemoryReport shows this text when the memory-status word is 0, and kMemoryFullText for any
// other value.
inline constexpr TextRef kMemoryReadyText{"[Hint]", 27, "Status of memory: Ready"};
inline constexpr TextRef kMemoryFullText{"[Hint]", 28, "Status of memory: Memory full"};
inline constexpr TextRef kNoRecordText{"[Hint]", 52, "No found any record!"};
inline constexpr TextRef kDeleteDoneText{"[Hint]", 58, "Successful Delete!"};
inline constexpr TextRef kFactoryResetText{"[Hint]", 60,
                                           "Successfully reset to the factory defaults!"};

// Receive path: bytes lost to a full receive ring, and the download they stop
inline constexpr TextRef kBytesLostText{
    "[DeviceLink]", 0,
    "Data from the breathalyser was lost: it came faster than the program could take it in."};
// BytesLost logs this text only when a running record download is actually stopped, after
// kBytesLostText.
inline constexpr TextRef kDownloadStoppedText{
    "[DeviceLink]", 1,
    "The download was stopped because records were lost. Please download again."};
// A firmware-information reply too short to read: the update does not go on
inline constexpr TextRef kFirmwareInfoShortText{
    "[DeviceLink]", 4,
    "The firmware information from the breathalyser is incomplete; the update was not started."};

// Every TextRef declared above appears here exactly once, in the order of declaration.
inline constexpr TextRef kLinkTexts[] = {
    kSendDatumText,
    kTxErrorText,
    kChecksumErrorText,
    kSystemBusyText,
    kOnlyKovanText,
    kRunStatusText,
    kCalErrorNumberText,
    kDeviceInfoErrorText,
    kModelNameText,
    kModelSNText,
    kSoftwareVersionText,
    kHardwareVersionText,
    kLastCalibrationText,
    kCalibrationCycleText,
    kCurrentLanguageText,
    kCurrentUnitText,
    kDateText,
    kTimeText,
    kFirmwareInfoErrorText,
    kFirmwareInfoTitleText,
    kBrevalonModelText,
    kFirmwareVersionText,
    kCalibrationErrorText,
    kCurrentLanguageLowerText,
    kMemoryStatusText,
    kPressureText,
    kVoltageText,
    kTemperatureText,
    kDegreeText,
    kConfigErrorLowerText,
    kConfigErrorText,
    kBrightnessText,
    kKeyToneText,
    kSettingsUnitText,
    kSettingsLanguageText,
    kAlcoholLimitText,
    kCalBlowText,
    kFlowThresholdText,
    kCalSlopeText,
    kBrACRatioText,
    kStartLogoText,
    kTotalRecordsText,
    kLastRecordIndexText,
    kMemoryReadyText,
    kMemoryFullText,
    kNoRecordText,
    kDeleteDoneText,
    kFactoryResetText,
    kBytesLostText,
    kDownloadStoppedText,
    kFirmwareInfoShortText,
};
