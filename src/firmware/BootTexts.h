/*
 * Holds the texts of a bootloader programming run as TextRef constants, each naming a section, a
 * number within that section and an English text; BootStart turns them into strings through Text
 * with s.Texts. The [RAZHint] texts are the run's progress and error lines. [Warning] and
 * [DeviceLink] supply the refusal and lost-byte messages, and [Programming] holds this program's
 * own safeguards, some of them format texts. kBootTexts gathers every constant declared here into
 * one array.
 */
#pragma once
// Texts of a programming run through the bootloader. A + in a comment means the
// program writes a value directly after the text, without a blank.

#include "core/TextTable.h"

// BootStart logs this text, the number and kBytesText with nothing between them, so an 11-line
// image gives (11 - 1) * 16 = 160 and the line reads "File Size:160Bytes".
inline constexpr TextRef kFileSizeText{"[RAZHint]", 0, "File Size:"};  // + bytes
inline constexpr TextRef kBytesText{"[RAZHint]", 1, "Bytes"};
// The numbers within [RAZHint] are not consecutive: 2, 21 and 23 have no text here.
inline constexpr TextRef kStartEraseUserText{"[RAZHint]", 3, "Start to erase user information..."};
inline constexpr TextRef kStartEraseMainText{"[RAZHint]", 4, "Start to erase main flash..."};
inline constexpr TextRef kStartVerifyBlankText{"[RAZHint]", 5, "Start to verify blank flash..."};
inline constexpr TextRef kErrorCodeText{"[RAZHint]", 6, "Error Code!"};
inline constexpr TextRef kStartWriteText{"[RAZHint]", 7, "Start to write code..."};
inline constexpr TextRef kStartVerifyText{"[RAZHint]", 8, "Start to verify code..."};
inline constexpr TextRef kStartReadText{"[RAZHint]", 9, "Start to read code..."};
inline constexpr TextRef kEraseUserDoneText{"[RAZHint]", 10,
                                            "Successful erase the user information!"};
inline constexpr TextRef kEraseMainDoneText{"[RAZHint]", 11, "Successful erase main flash!"};
inline constexpr TextRef kBlankDoneText{"[RAZHint]", 12, "Successful check the blank flash!"};
// The error ID follows straight after the comma, in hex.
inline constexpr TextRef kBlankFailedText{"[RAZHint]", 13,
                                          "Failed to check the blank flash,Error ID:"};  // + hex
inline constexpr TextRef kWriteDoneText{"[RAZHint]", 14, "Successful write code!"};
inline constexpr TextRef kFileChecksumText{"[RAZHint]", 15,
                                           "The CRC-16 checksum of  code file is "};  // + hex
inline constexpr TextRef kDeviceChecksumText{"[RAZHint]", 16,
                                             "The CRC-16 checksum of MCU is "};  // + hex
inline constexpr TextRef kChecksumMismatchText{"[RAZHint]", 17, "CRC-16 Error!"};
inline constexpr TextRef kVerifyDoneText{"[RAZHint]", 18, "Successful verify all code!"};
inline constexpr TextRef kDeviceResetText{"[RAZHint]", 19, "Device reset."};
inline constexpr TextRef kReadDoneText{"[RAZHint]", 20, "Successful read code!"};
// The device type is appended directly after the colon.
inline constexpr TextRef kUnknownDeviceTypeText{"[RAZHint]", 22,
                                                "Undefine Device Type:"};  // + device type
inline constexpr TextRef kBootVersionText{"[RAZHint]", 24,
                                          "Version of startup code and Date:"};  // + text
inline constexpr TextRef kDeviceNumberText{"[RAZHint]", 25, "Device NO.:"};      // + text
inline constexpr TextRef kBootTxErrorText{"[RAZHint]", 26, "Tx error!"};
// The received sum follows with no separator.
inline constexpr TextRef kBootChecksumErrorText{"[RAZHint]", 27, "Tx CRC error!"};  // + sum

// BootStart logs this and sets FlashResult to 0x44 when the device's model has no table entry, or
// when the current firmware is for another model type.
inline constexpr TextRef kInvalidModelText{"[Warning]", 19, "Invalid Brevalon Model!"};
// BootStart uses this text for four refusals: no firmware store, an image missing and not rebuilt,
// an image that cannot be read, and an image with no code.
inline constexpr TextRef kFirmwareMissingText{"[Warning]", 40, "The firmware update is missing!"};

// Bytes of the bootloader's replies lost to a full receive ring.
inline constexpr TextRef kReadBackLostText{
    "[DeviceLink]", 2, "Failed to read code: bytes of the read-back were lost."};
// Used when a step other than a read-back fails because the receive ring dropped reply bytes.
inline constexpr TextRef kBootBytesLostText{
    "[DeviceLink]", 3,
    "Bytes from the breathalyser were lost; this step of the firmware update failed."};

// Safeguards of this program. Format texts: each %s stands for one value, in order.
// The settings would erase the main flash and write nothing.
inline constexpr TextRef kEraseWithoutWriteText{
    "[Programming]", 0,
    "The settings erase the main flash but do not write code: EraseMain is \"true\", WriteCode "
    "is not \"true\" (a step is on only when its value is exactly \"true\"). Nothing was sent to "
    "the breathalyser."};
// Code area start, code area end, first address outside it.
inline constexpr TextRef kCodeOutsideAreaText{
    "[Programming]", 1,
    "The firmware has code outside the breathalyser's code area %s-%s, at address %s. Nothing "
    "was erased or written."};
// Step, command, status byte.
inline constexpr TextRef kStepRefusedText{
    "[Programming]", 2, "The breathalyser refused the %s (command %s), status byte %s."};
// These four step names fill the first %s of kStepRefusedText.
inline constexpr TextRef kAddressStepText{"[Programming]", 3, "write address"};
inline constexpr TextRef kDataStepText{"[Programming]", 4, "code data"};
inline constexpr TextRef kEndStepText{"[Programming]", 5, "end of code"};
inline constexpr TextRef kVerifyStepText{"[Programming]", 6, "code verification"};
// A run that finished without a reset: the device is still in its bootloader.
inline constexpr TextRef kWaitsInUpdateModeText{
    "[Programming]", 7,
    "The breathalyser waits in its update mode. Please disconnect the USB cable, restart the "
    "breathalyser and connect it again."};

// This array holds all 37 texts declared above, each once. A text added above but not listed here
// is left out of the array.
inline constexpr TextRef kBootTexts[] = {
    kFileSizeText,          kBytesText,         kStartEraseUserText,    kStartEraseMainText,
    kStartVerifyBlankText,  kErrorCodeText,     kStartWriteText,        kStartVerifyText,
    kStartReadText,         kEraseUserDoneText, kEraseMainDoneText,     kBlankDoneText,
    kBlankFailedText,       kWriteDoneText,     kFileChecksumText,      kDeviceChecksumText,
    kChecksumMismatchText,  kVerifyDoneText,    kDeviceResetText,       kReadDoneText,
    kUnknownDeviceTypeText, kBootVersionText,   kDeviceNumberText,      kBootTxErrorText,
    kBootChecksumErrorText, kInvalidModelText,  kFirmwareMissingText,   kEraseWithoutWriteText,
    kCodeOutsideAreaText,   kStepRefusedText,   kAddressStepText,       kDataStepText,
    kEndStepText,           kVerifyStepText,    kWaitsInUpdateModeText, kReadBackLostText,
    kBootBytesLostText,
};
