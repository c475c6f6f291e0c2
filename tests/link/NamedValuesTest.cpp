// The names of the link modes, operation states and reply codes stand for
// fixed bytes: the ones on the wire and the ones the shared state holds. The
// bytes are written out here, so renumbering a name is caught.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/LinkModes.h"
#include "core/OperationStates.h"
#include "core/ReplyCodes.h"

namespace {

struct NamedByte {
    const char* name;
    unsigned named;
    unsigned byte;
};

const NamedByte kNamedBytes[] = {
    {"LinkModes::Normal", LinkModes::Normal, 0},
    {"LinkModes::FirmwareQuery", LinkModes::FirmwareQuery, 1},
    {"LinkModes::FirmwareReported", LinkModes::FirmwareReported, 2},
    {"LinkModes::Bootloader", LinkModes::Bootloader, 10},
    {"LinkModes::BootloaderReset", LinkModes::BootloaderReset, 11},
    {"OperationStates::Idle", OperationStates::Idle, 0},
    {"OperationStates::RecordDownload", OperationStates::RecordDownload, 2},
    {"OperationStates::BackgroundInfo", OperationStates::BackgroundInfo, 0xFE},
    {"OperationStates::SingleReply", OperationStates::SingleReply, 0xFF},
    {"ReplyCodes::Accepted", ReplyCodes::Accepted, 0x22},
    {"ReplyCodes::ChecksumError", ReplyCodes::ChecksumError, 0x33},
    {"ReplyCodes::Finished", ReplyCodes::Finished, 0x66},
    {"BootStatus::Accepted", BootStatus::Accepted, 0x91},
    {"BootStatus::Refused", BootStatus::Refused, 0x92},
    {"BootStatus::ReadAddress", BootStatus::ReadAddress, 0x9A},
    {"BootStatus::ReadData", BootStatus::ReadData, 0x9B},
    {"BootStatus::ReadEnd", BootStatus::ReadEnd, 0x9C},
};

TEST(NamedValues, EveryNameIsTheByteOnTheWireAndInTheSharedState) {
    for (const NamedByte& value : kNamedBytes) {
        SCOPED_TRACE(value.name);
        EXPECT_EQ(value.named, value.byte);
    }
}

TEST(NamedValues, EveryLinkModeFromTenUpIsBootloaderMode) {
    for (unsigned mode = 0; mode <= 0xFF; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(IsBootloaderMode(static_cast<uint8_t>(mode)), mode >= 10);
    }
}

}  // namespace
