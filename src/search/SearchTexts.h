#pragma once
// Texts of the device search and the firmware update conversation.

#include "core/TextTable.h"

// Device search
inline constexpr TextRef kSearchingText{"[Warning]", 37, "Searching the Zet&Kovan device ......"};
inline constexpr TextRef kConnectedText{"[Warning]", 39, "Breathalyser successfully connected."};
inline constexpr TextRef kStartUpdateText{"[Warning]", 16,
                                          "Start to update the device firmware......"};
inline constexpr TextRef kDeviceLostText{"[Warning]", 14, "No found the device!"};
// After a device was lost mid-download; a format text: records received, records held.
inline constexpr TextRef kRecordsArrivedText{"[Warning]", 45,
                                             "Download cut off: %d of %d records received."};

// Update button
inline constexpr TextRef kUpdateCheckFailedText{"[MAINWEBSITE]", 8, "Failed to check for updates."};
inline constexpr TextRef kUpdateBusyText{"[Warning]", 2, "System is busy!"};

// Update conversation
inline constexpr TextRef kUpdateModeQuestionText{
    "[Warning]", 15, "The breathalyser is in \"Update\" mode, do you wish to update the firmware?"};
inline constexpr TextRef kFirmwareForModelText{"[Warning]", 18,
                                               "The firmware update is for Brevalon Model:"};
inline constexpr TextRef kUpdateInvalidModelText{"[Warning]", 19, "Invalid Brevalon Model!"};
inline constexpr TextRef kMinimumHardwareText{
    "[Warning]", 21, "The firmware update requires a minimum hardware configuration:"};
inline constexpr TextRef kNotCompatibleText{
    "[Warning]", 22, "Warning: the firmware update is not compatible with this breathalyser!"};
inline constexpr TextRef kUpdateVersionText{"[Warning]", 24, "The Firmware Update Version:"};
inline constexpr TextRef kAlreadyLatestText{
    "[Warning]", 25, "The latest firmware is already installed on your breathalyzer!"};
inline constexpr TextRef kIncompatibleModelQuestionText{
    "[Warning]", 41,
    "Please check your Brevalon Model seriously! Warning - the incompatible brevalon model could "
    "damage your breathalyser\uFF01Continue to update anyway? "};
inline constexpr TextRef kResetAcceptedText{
    "[Warning]", 38,
    "Please disconnect the USB cable, then reconnect the USB cable and click the OK button."};
// A version text the conversation cannot read as a number, followed by the text.
inline constexpr TextRef kVersionWithoutNumberText{
    "[Warning]", 46, "The firmware versions cannot be compared, this version has no number:"};

// Instruction box: the five lines, each of the first four followed by a CR.
inline constexpr TextRef kInstructionTexts[] = {
    {"[Warning]", 26,
     "Great News! There is a newer version of Firmware available. To update your unit, please "
     "follow the instructions below:\r"},
    {"[Warning]", 27, "1. Disconnect the breathalyser from the PC;"},
    {"[Warning]", 28,
     "2. On the breathalyser go to the menu, then select \"Settings\", then \"Update\" and "
     "follow the on screen instructions. The blow tube hole will flash;"},
    {"[Warning]", 29, "3. Reconnect the breathalyser to the PC by USB cable;"},
    {"[Warning]", 30, "4. Wait 5 seconds, then click OK below."},
};

// Closing of a programming run
inline constexpr TextRef kBootloaderLostText{"[Warning]", 14, "Breathalyser not found!"};
inline constexpr TextRef kUpdateCompleteText{"[Warning]", 31, "Congratulations - update complete!"};
inline constexpr TextRef kFinishedTimeText{"[Warning]", 32, "Finished time:"};
inline constexpr TextRef kTurnOnAgainText{
    "[Warning]", 33, "Please disconnect the USB cable, and then turn the breathalyser on."};
inline constexpr TextRef kUpdateFailedText{"[Warning]", 34, "Firware update failed."};
// Completion box: after a finished run the first line and the second are
// separated by a CR; after an acknowledged reset they follow each other directly.
inline constexpr TextRef kUpdatedWithBreakText{"[Warning]", 42, "Firmware Successfully Updated!\r"};
inline constexpr TextRef kUpdatedText{"[Warning]", 42, "Firmware Successfully Updated!"};
inline constexpr TextRef kTurnedOffText{
    "[Warning]", 43,
    "Your Brevalon has been turned off ready for its next use. If you wish to continue to use "
    "Brevalon Data Manager please disconnect your Brevalon from the PC, turn it on and reconnect "
    "it to the PC again."};
// The firmware query of the update button went unanswered for a few passes.
inline constexpr TextRef kFirmwareQueryUnansweredText{
    "[DeviceLink]", 5,
    "The breathalyser did not answer the firmware query; the update was not started."};

inline constexpr TextRef kSearchTexts[] = {
    kSearchingText,
    kConnectedText,
    kStartUpdateText,
    kDeviceLostText,
    kRecordsArrivedText,
    kUpdateCheckFailedText,
    kUpdateBusyText,
    kUpdateModeQuestionText,
    kFirmwareForModelText,
    kUpdateInvalidModelText,
    kMinimumHardwareText,
    kNotCompatibleText,
    kUpdateVersionText,
    kAlreadyLatestText,
    kIncompatibleModelQuestionText,
    kResetAcceptedText,
    kVersionWithoutNumberText,
    kInstructionTexts[0],
    kInstructionTexts[1],
    kInstructionTexts[2],
    kInstructionTexts[3],
    kInstructionTexts[4],
    kBootloaderLostText,
    kUpdateCompleteText,
    kFinishedTimeText,
    kTurnOnAgainText,
    kUpdateFailedText,
    kUpdatedWithBreakText,
    kUpdatedText,
    kTurnedOffText,
    kFirmwareQueryUnansweredText,
};
