// A device whose reset request is answered by its user: it says nothing, stays
// in its normal mode while the program shows its instructions, and is found in
// its bootloader at the next connection.

#include <gtest/gtest.h>

#include "WireHelpers.h"
#include "sim/VirtualBreathalyser.h"

using namespace simtest;

namespace {

TEST(ResetByHand, TheNextConnectionFindsTheBootloaderAndOnlyAfterTheRequest) {
    SimDeviceConfig config;
    config.ResetRequest = SimDeviceConfig::ResetReply::ByHand;
    VirtualBreathalyser device(config);

    device.ResetLink();  // a connection without the request changes nothing
    EXPECT_FALSE(device.InBootloader());

    EXPECT_TRUE(device.Receive(Hex("AA FE 80 0B A0 11 52 65 73 65 74 4D 43 55 24")).empty());
    EXPECT_FALSE(device.InBootloader());
    EXPECT_EQ(device.Receive(Hex("AA FE 00 03 82 11 96")).size(), 13u);  // its clock, as ever

    device.ResetLink();
    EXPECT_TRUE(device.InBootloader());
    // The verify request of the bootloader probe is answered.
    const Bytes answer = device.Receive(Hex("1B 00 FE 01 87 88"));
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(answer[0], 0x00);
    EXPECT_EQ(answer[1], 0xFE);
}

}  // namespace
