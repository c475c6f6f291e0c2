/*
 * Drives VirtualBreathalyser directly, without a port. Receive takes any slice of incoming bytes
 * and returns the bytes the device answers with, which SplitFrames turns back into frames with a
 * command, a payload and a sum check. The fixture builds a device with three known records, and
 * Configure changes settings between calls, so one device carries its state across a test's
 * requests. The tests pin the byte layout of each answer and cover the acknowledged record
 * download and its burst form, bootloader mode, faults injected into outgoing bytes and frames,
 * silence, link reset and noise. They also test the unsolicited reports from MakeReport and the
 * seeded record generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "WireHelpers.h"
#include "sim/VirtualBreathalyser.h"

using namespace simtest;

namespace {

// A frame is AA FE, a two-byte length, the command, the payload and a sum. The length counts
// command, payload and sum bytes. The sum is the low byte of the length, command and payload added
// up: 00+03+82+11 = 0x96 here.
const Bytes kClockProbe = Hex("AA FE 00 03 82 11 96");
const Bytes kInfoRequest = Hex("AA FE 00 03 81 11 95");
const Bytes kMemoryRequest = Hex("AA FE 00 03 83 11 97");
const Bytes kStatusRequest = Hex("AA FE 00 03 6A 11 7E");
const Bytes kRecords1To3 = Hex("AA FE 00 07 84 11 00 01 00 03 A0");
const Bytes kRecordNext = Hex("AA FE 00 03 84 22 A9");
const Bytes kRecordResend = Hex("AA FE 00 03 84 33 BA");
const Bytes kRecordFinished = Hex("AA FE 00 03 84 66 ED");
// Lacks the AA FE start; only a device in bootloader mode answers it.
const Bytes kBootProbe = Hex("1B 00 FE 01 87 88");
const Bytes kResetRequest = Hex("AA FE 80 0B A0 11 52 65 73 65 74 4D 43 55 24");

// Joins byte vectors in the given order.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fixes time, date and measurement fields, so only counter, reading and text differ among the
// fixture records.
SimRecord Record(uint16_t counter, uint16_t reading, std::string text) {
    SimRecord r;
    r.Counter = counter;
    r.TestType = 1;
    r.ResultKind = 1;
    r.UnitCode = 2;
    r.Reading = reading;
    r.Hour = 9;
    r.Minute = 5;
    r.Second = 30;
    r.Year = 2016;
    r.Month = 3;
    r.Day = 5;
    r.SecondReading = 123;
    r.Temperature = 45;
    r.Slope = 100;
    r.Text = std::move(text);
    return r;
}

SimDeviceConfig ThreeRecordKovan() {
    SimDeviceConfig config;
    // Record 2 has empty text and record 3 non-ASCII text, so the download covers a bare
    // fixed-size payload and multi-byte characters.
    config.Records = {Record(1, 0x1234, "Driver 12"), Record(2, 0, ""), Record(3, 7, "Müller")};
    return config;
}

class VirtualBreathalyserTest : public ::testing::Test {
  protected:
    // Each test gets a fresh device, so state left by a download or by Configure does not carry
    // over.
    VirtualBreathalyser device{ThreeRecordKovan()};

    // Receive keeps a partial frame between calls, so a frame may be completed by a later Send.
    std::vector<WireFrame> Send(const Bytes& bytes) { return SplitFrames(device.Receive(bytes)); }
};

TEST_F(VirtualBreathalyserTest, ClockProbeIsAnsweredWithTheConfiguredTimeAndACorrectSum) {
    const Bytes answer = device.Receive(kClockProbe);

    // 10:30:00 on 17/05/2024: hour, minute, second, year (big-endian), month, day.
    const Bytes body = Hex("00 09 82 0A 1E 00 07 E8 05 11");
    // 00+09+82+0A+1E+00+07+E8+05+11 = 0x1B8; masking keeps 0xB8, which the last check pins.
    const unsigned sum = std::accumulate(body.begin(), body.end(), 0u) & 0xFF;
    // The AA FE start is not part of the sum.
    Bytes expected = Concat({Hex("AA FE"), body});
    expected.push_back(static_cast<uint8_t>(sum));
    // 13 bytes: the two start bytes, the ten-byte body and the sum.
    EXPECT_EQ(expected, answer);
    EXPECT_EQ(0xB8, sum);
}

TEST_F(VirtualBreathalyserTest, AnswersDoNotDependOnHowTheInputIsSplit) {
    // The leading 00 AA 13 is noise: an AA not followed by FE must be skipped without losing the
    // info request behind it.
    const Bytes stream = Concat({Hex("00 AA 13"), kInfoRequest, kClockProbe, kMemoryRequest,
                                 kStatusRequest, kRecords1To3, kRecordNext});
    const Bytes whole = VirtualBreathalyser(ThreeRecordKovan()).Receive(stream);
    // Info, clock, memory, status, record 1, and record 2 for the ack.
    ASSERT_EQ(6u, SplitFrames(whole).size());

    // Every cut point counts, from an empty first slice to an empty second one; each must give the
    // same bytes as the single call.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        VirtualBreathalyser split(ThreeRecordKovan());
        Bytes answer = split.Receive(std::span(stream).first(cut));
        const Bytes rest = split.Receive(std::span(stream).subspan(cut));
        answer.insert(answer.end(), rest.begin(), rest.end());
        EXPECT_EQ(whole, answer) << "cut at " << cut;
    }
    // One byte per call is the finest split possible.
    VirtualBreathalyser byteWise(ThreeRecordKovan());
    Bytes answer;
    for (uint8_t b : stream) {
        const Bytes part = byteWise.Receive(std::span(&b, 1));
        answer.insert(answer.end(), part.begin(), part.end());
    }
    EXPECT_EQ(whole, answer);
}

TEST_F(VirtualBreathalyserTest, DeviceInformationCarriesPaddedIdentityVersionsAndCalibration) {
    device.Configure([](SimDeviceConfig& c) {
        c.ModelCode = "Q7302";
        c.ModelSN = "ZT01";
        c.SWVer = "201005";
        c.HWVer = "1002";
        c.CalYear = 2016;
        c.CalMonth = 3;
        c.CalDay = 9;
        c.CalCycle = 180;
        c.Unit = 3;
        c.LEDGreen = 200;
        c.LEDYellow = 400;
        c.LEDRed = 800;
    });
    const auto frames = Send(kInfoRequest);
    ASSERT_EQ(1u, frames.size());
    const WireFrame& f = frames[0];
    EXPECT_TRUE(f.SumOk);
    EXPECT_EQ(0x81, f.Command);
    ASSERT_GE(f.Payload.size(), 54u);
    // Text fields are space-padded to 10 bytes.
    EXPECT_EQ("Q7302     ", Text(f.Payload, 0, 10));
    EXPECT_EQ("ZT01      ", Text(f.Payload, 10, 10));
    // Not set above, so this is the device's default.
    EXPECT_EQ("SE24000456", Text(f.Payload, 20, 10));
    EXPECT_EQ("201005", Text(f.Payload, 30, 6));
    EXPECT_EQ("1002", Text(f.Payload, 36, 4));
    // Big-endian values in configured order: 2016 is 07 E0, then month 3 and day 9. The cycle 180
    // is 00 B4 and unit 3 is 00 03; 200, 400 and 800 become 00 C8, 01 90 and 03 20.
    EXPECT_EQ(Hex("07 E0 03 09 00 B4 00 03 00 C8 01 90 03 20"),
              Bytes(f.Payload.begin() + 40, f.Payload.begin() + 54));
}

TEST_F(VirtualBreathalyserTest, RecordMemoryReportsTheStoredRecordsOrTheConfiguredCounts) {
    auto frames = Send(kMemoryRequest);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0x83, frames[0].Command);
    // Without configured counts, the second and third words report the three stored records.
    EXPECT_EQ(Hex("00 05 00 03 00 03 00 00 00 00"), frames[0].Payload);

    device.Configure([](SimDeviceConfig& c) {
        c.TotalNumRec = 42;
        c.IndexLastRec = 40;
        c.NumDeleteRec = 3;
        c.StatusMemory = 1;
    });
    frames = Send(kMemoryRequest);
    ASSERT_EQ(1u, frames.size());
    // 42, 40, 3 and 1 appear as 00 2A, 00 28, 00 03 and 00 01 after the unchanged first word.
    EXPECT_EQ(Hex("00 05 00 2A 00 28 00 03 00 01"), frames[0].Payload);
}

TEST_F(VirtualBreathalyserTest, FullStatusPutsVersionsAndMeasurementsWhereTheProgramReadsThem) {
    device.Configure([](SimDeviceConfig& c) {
        c.SWVer = "202017";
        c.HWVer = "1001";
        c.CalError = 0x0102;
        c.Pressure = 1013;
        c.Voltage = 405;
        c.Temperature = 20;
    });
    const auto frames = Send(kStatusRequest);
    ASSERT_EQ(1u, frames.size());
    const Bytes& p = frames[0].Payload;
    EXPECT_EQ(0x6A, frames[0].Command);
    ASSERT_GE(p.size(), 46u);
    // Model code was not configured, so the default Q7303 appears.
    EXPECT_EQ("Q7303     ", Text(p, 0, 10));
    // The same seven time bytes as the clock answer.
    EXPECT_EQ(Hex("0A 1E 00 07 E8 05 11"), Bytes(p.begin() + 10, p.begin() + 17));
    EXPECT_EQ(0x0102, Word(p, 23));
    EXPECT_EQ("202017", Text(p, 28, 6));
    EXPECT_EQ("1001", Text(p, 34, 4));
    EXPECT_EQ(1013, Word(p, 39));
    EXPECT_EQ(405, Word(p, 41));
    // Temperature is a single byte.
    EXPECT_EQ(20, p[43]);
}

TEST_F(VirtualBreathalyserTest, DownloadSendsOneRecordPerAcknowledgementAndResendsOn33) {
    auto frames = Send(kRecords1To3);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0x84, frames[0].Command);
    EXPECT_TRUE(frames[0].SumOk);
    // Counter 1, mode 0x25 (quick, yes/no, unit 2), reading 0x1234, 09:05:30,
    // 2016-03-05, second reading 123, temperature 45, slope 100, then the text.
    EXPECT_EQ(Concat({Hex("00 01 25 12 34 09 05 1E 07 E0 03 05 00 7B 2D 64"),
                      Bytes{'D', 'r', 'i', 'v', 'e', 'r', ' ', '1', '2'}}),
              frames[0].Payload);

    // Ack 0x22 advances to record 2.
    frames = Send(kRecordNext);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(2, Word(frames[0].Payload, 0));
    // 16 fixed bytes precede the text, so record 2's empty text leaves exactly 16.
    EXPECT_EQ(16u, frames[0].Payload.size());  // empty text

    // 0x33 asks for the same record again, so counter 2 repeats.
    frames = Send(kRecordResend);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(2, Word(frames[0].Payload, 0));

    frames = Send(kRecordNext);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(3, Word(frames[0].Payload, 0));
    EXPECT_EQ("Müller", Text(frames[0].Payload, 16, frames[0].Payload.size() - 16));
    // Still active until the final ack.
    EXPECT_TRUE(device.DownloadActive());

    // The 0x66 ack gets no answer.
    EXPECT_TRUE(device.Receive(kRecordFinished).empty());
    EXPECT_FALSE(device.DownloadActive());
    // Every record frame sent is logged, the resent one included.
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 2, 3}), device.RecordsSent());
}

TEST_F(VirtualBreathalyserTest, BurstSendsEveryRecordAtOnceAndIgnoresTheAcknowledgements) {
    device.Configure([](SimDeviceConfig& c) { c.Burst = true; });
    const auto frames = Send(kRecords1To3);
    // All three records come from the one request.
    ASSERT_EQ(3u, frames.size());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(0x84, frames[k].Command);
        EXPECT_TRUE(frames[k].SumOk);
        EXPECT_EQ(k + 1, Word(frames[k].Payload, 0));
    }
    EXPECT_FALSE(device.DownloadActive());
    // Acks after a burst get no answer.
    EXPECT_TRUE(device.Receive(kRecordNext).empty());
}

TEST_F(VirtualBreathalyserTest, StatusReplyCanBeCutShortOrLeftOut) {
    struct Case {
        std::optional<uint32_t> bytes;
        size_t frames;
        size_t payload;
    } cases[] = {{std::nullopt, 1, 46}, {20, 1, 20}, {0, 0, 0}};
    for (const auto& c : cases) {
        // 9999 labels the nullopt case in failure output.
        SCOPED_TRACE(c.bytes.value_or(9999));
        // The same fixture device is reconfigured on each pass.
        device.Configure([&](SimDeviceConfig& config) { config.StatusReplyBytes = c.bytes; });
        const auto frames = Send(kStatusRequest);
        ASSERT_EQ(c.frames, frames.size());
        if (c.frames == 0) continue;
        EXPECT_EQ(0x6A, frames[0].Command);
        EXPECT_TRUE(frames[0].SumOk);
        EXPECT_EQ(c.payload, frames[0].Payload.size());
    }
}

TEST_F(VirtualBreathalyserTest, CorruptedRecordIsSentWithABadSumAndCleanWhenAskedAgain) {
    // Marks record 2 to go out with a bad sum.
    device.CorruptRecord(2);
    Send(kRecords1To3);
    auto frames = Send(kRecordNext);
    ASSERT_EQ(1u, frames.size());
    EXPECT_FALSE(frames[0].SumOk);

    // The resend carries the record clean.
    frames = Send(kRecordResend);
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(frames[0].SumOk);
    EXPECT_EQ(2, Word(frames[0].Payload, 0));
}

TEST_F(VirtualBreathalyserTest, AcknowledgementAfterTheLastRecordEndsTheDownloadQuietly) {
    Send(kRecords1To3);
    Send(kRecordNext);
    Send(kRecordNext);
    // Acknowledging record 3 with 0x22 rather than 0x66 also ends the download, with no answer.
    EXPECT_TRUE(device.Receive(kRecordNext).empty());
    EXPECT_FALSE(device.DownloadActive());
    // Further acks are ignored once no download is active.
    EXPECT_TRUE(device.Receive(kRecordNext).empty());
}

TEST_F(VirtualBreathalyserTest, RecordRangeIsLimitedToTheStoredRecords) {
    // Records 2 to 10 of three: 2 and 3 only.
    auto frames = Send(Hex("AA FE 00 07 84 11 00 02 00 0A A8"));
    ASSERT_EQ(1u, frames.size());
    // The range is clipped to the stored counters, so record 2 comes first.
    EXPECT_EQ(2, Word(frames[0].Payload, 0));
    EXPECT_EQ(1u, Send(kRecordNext).size());
    // After record 3 the next ack gets nothing.
    EXPECT_TRUE(device.Receive(kRecordNext).empty());

    // Records 5 to 6: nothing stored there.
    EXPECT_TRUE(device.Receive(Hex("AA FE 00 07 84 11 00 05 00 06 A7")).empty());
    // A range with no stored record starts no download.
    EXPECT_FALSE(device.DownloadActive());
}

TEST_F(VirtualBreathalyserTest, FallsSilentAfterRecordKAndStillRecordsWhatArrives) {
    device.FallSilentAfterRecord(2);
    // Record 1.
    EXPECT_EQ(1u, Send(kRecords1To3).size());
    // Record 2; the device goes silent after it.
    EXPECT_EQ(1u, Send(kRecordNext).size());
    EXPECT_TRUE(device.IsSilent());
    EXPECT_TRUE(device.Receive(kRecordNext).empty());
    EXPECT_TRUE(device.Receive(kClockProbe).empty());
    EXPECT_TRUE(device.Receive(kBootProbe).empty());

    // Silent or not, every incoming byte is appended to ReceivedBytes, so its tail matches what
    // was sent after the device fell silent.
    const Bytes received = device.ReceivedBytes();
    const Bytes tail = Concat({kRecordNext, kClockProbe, kBootProbe});
    ASSERT_GE(received.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), received.end() - tail.size()));

    // Clearing silence brings the answers back.
    device.SetSilent(false);
    EXPECT_EQ(1u, Send(kClockProbe).size());
}

TEST_F(VirtualBreathalyserTest, AcknowledgementsAndBadFramesAreRecordedButNotAnswered) {
    // Payloads 0x22 and 0x66 mark acknowledgements, which are logged but not answered.
    EXPECT_TRUE(device.Receive(Hex("AA FE 00 03 82 22 A7")).empty());
    EXPECT_TRUE(device.Receive(Hex("AA FE 00 03 81 66 EA")).empty());
    EXPECT_TRUE(device.Receive(Hex("AA FE 00 03 82 11 97")).empty());  // wrong sum

    // Frames are logged whether or not their sum checks: 00+03+82+11 = 0x96, not 0x97.
    const auto frames = device.ReceivedFrames();
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(0x82, frames[0].Command);
    EXPECT_EQ(Bytes{0x22}, frames[0].Payload);
    EXPECT_TRUE(frames[0].ChecksumOk);
    EXPECT_EQ(0x81, frames[1].Command);
    EXPECT_EQ(Bytes{0x66}, frames[1].Payload);
    EXPECT_FALSE(frames[2].ChecksumOk);
}

TEST_F(VirtualBreathalyserTest,
       OnlyABootloaderAnswersTheBootloaderProbeAndItIgnoresTheNormalProtocol) {
    // A device in normal mode ignores the boot probe.
    EXPECT_TRUE(device.Receive(kBootProbe).empty());

    device.SetBootloader(true);
    const Bytes answer = device.Receive(kBootProbe);
    // 00 FE, LEN 4, verify-code reply (command 0x87, status 0x91, checksum 00 00), SUM.
    const Bytes body = Hex("04 87 91 00 00");
    Bytes expected = Concat({Hex("00 FE"), body});
    // The sum is cast to a byte: 04+87+91+00+00 = 0x11C, so 0x1C.
    expected.push_back(static_cast<uint8_t>(std::accumulate(body.begin(), body.end(), 0u)));
    EXPECT_EQ(expected, answer);

    // In bootloader mode the AA FE protocol gets no answer.
    EXPECT_TRUE(device.Receive(kClockProbe).empty());
    EXPECT_TRUE(device.Receive(kInfoRequest).empty());
}

TEST_F(VirtualBreathalyserTest, ResetRequestIsAcknowledgedAndMovesTheDeviceIntoItsBootloader) {
    // The acknowledgement has command A0 and payload 0x22, so its sum is 00+03+A0+22 = 0xC5.
    EXPECT_EQ(Hex("AA FE 00 03 A0 22 C5"), device.Receive(kResetRequest));
    EXPECT_TRUE(device.InBootloader());
    EXPECT_TRUE(device.Receive(kClockProbe).empty());
    // The bootloader answer starts 00 FE.
    const Bytes boot = device.Receive(kBootProbe);
    ASSERT_GE(boot.size(), 3u);
    EXPECT_EQ(0x00, boot[0]);
    EXPECT_EQ(0xFE, boot[1]);
}

TEST(VirtualBreathalyserResetTest, DeviceThatDoesNotSupportTheResetStaysInNormalMode) {
    SimDeviceConfig config;
    // Silent makes the device drop the reset request.
    config.ResetRequest = SimDeviceConfig::ResetReply::Silent;
    VirtualBreathalyser device(config);
    EXPECT_TRUE(device.Receive(kResetRequest).empty());
    EXPECT_FALSE(device.InBootloader());
    // The normal protocol is still answered.
    EXPECT_FALSE(device.Receive(kClockProbe).empty());
}

TEST_F(VirtualBreathalyserTest, OutgoingBytesCanBeDroppedInsertedOrHaveTheirFrameCorrupted) {
    // Frame 0 is the first answer; byte positions count what the device meant to send.
    device.DropOutgoingByte(0);
    Bytes answer = device.Receive(kClockProbe);
    EXPECT_EQ(Hex("FE 00 09 82 0A 1E 00 07 E8 05 11 B8"), answer);

    // The dropped byte still counts toward the first answer's 13, which is why 13 + 2 is used.
    device.InsertOutgoingByte(13 + 2, 0x55);  // third byte of the second answer
    answer = device.Receive(kClockProbe);
    EXPECT_EQ(Hex("AA FE 55 00 09 82 0A 1E 00 07 E8 05 11 B8"), answer);

    // Frames 0 and 1 are the two answers above, so the third clock answer gets the bad sum.
    device.CorruptOutgoingFrame(2);
    const auto frames = Send(kClockProbe);
    ASSERT_EQ(1u, frames.size());
    EXPECT_FALSE(frames[0].SumOk);
    // Only that frame is spoiled; the next one is clean.
    EXPECT_TRUE(Send(kClockProbe)[0].SumOk);
    // Four frames, the altered ones included.
    EXPECT_EQ(4u, device.FramesSent());
}

TEST_F(VirtualBreathalyserTest, ResetLinkForgetsAHalfReceivedFrame) {
    const Bytes half = Hex("AA FE 00 03 82");
    // Half a frame produces nothing yet.
    EXPECT_TRUE(device.Receive(half).empty());
    // Without the reset the half frame swallows the start of the next probe.
    VirtualBreathalyser unreset(ThreeRecordKovan());
    unreset.Receive(half);
    EXPECT_TRUE(unreset.Receive(kClockProbe).empty());

    // Discards the partial frame, so a fresh probe is answered.
    device.ResetLink();
    EXPECT_EQ(1u, Send(kClockProbe).size());
}

TEST_F(VirtualBreathalyserTest, ImpossibleLengthIsTakenAsNoiseAndTheNextFrameIsAnswered) {
    // A length of 0x7FFF is dropped as noise, and the parser finds the clock probe after it.
    EXPECT_EQ(1u, Send(Concat({Hex("AA FE 7F FF"), kClockProbe})).size());
    // A length of 1 cannot hold both the command and the sum it counts.
    EXPECT_EQ(1u, Send(Concat({Hex("AA FE 00 01"), kClockProbe})).size());
}

// A report command and its expected payload length.
struct ReportCase {
    uint8_t command;
    size_t payloadLength;
};

class ReportLengthTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportLengthTest, UnsolicitedReportHasItsPayloadLengthAndACorrectSum) {
    SimDeviceConfig config;
    config.StartLogo2 = "Drive safe";                 // 10 bytes, then TAB
    config.PrintHeader = {"A", "BB", "CCC", "DDDD"};  // 10 bytes, 3 TABs, 00
    VirtualBreathalyser device(config);
    const Bytes frame = device.MakeReport(GetParam().command);
    const auto frames = SplitFrames(frame);
    ASSERT_EQ(1u, frames.size());
    // Six bytes frame each payload: AA FE, two length bytes, the command and the sum.
    EXPECT_EQ(frame.size(), GetParam().payloadLength + 6);
    EXPECT_EQ(GetParam().command, frames[0].Command);
    EXPECT_EQ(GetParam().payloadLength, frames[0].Payload.size());
    EXPECT_TRUE(frames[0].SumOk);
}

// 0x65 is the 8-byte first logo, the 10-byte second logo and a TAB; 0x9C is 10 header characters,
// 3 TABs and 00.
INSTANTIATE_TEST_SUITE_P(Reports, ReportLengthTest,
                         ::testing::Values(ReportCase{0x80, 5}, ReportCase{0x81, 54},
                                           ReportCase{0x82, 7}, ReportCase{0x83, 10},
                                           ReportCase{0x6A, 46}, ReportCase{0x61, 20},
                                           ReportCase{0x62, 33}, ReportCase{0x63, 16},
                                           ReportCase{0x65, 8 + 10 + 1},
                                           ReportCase{0x9C, 10 + 3 + 1}, ReportCase{0x6F, 1},
                                           ReportCase{0x9A, 1}, ReportCase{0x9B, 1}));

TEST(VirtualBreathalyserReports, ConfigurationReportsCarryTheirFieldsInPlace) {
    SimDeviceConfig config;
    config.StartLogo1 = "LOGO";
    config.StartLogo2 = "Grüß";
    config.PrintHeader = {"A", "B", "C", "D"};
    config.Settings.RFChannel = 95;
    config.Settings.DefaultPassword = 0x1234;
    config.Settings.FactoryPassword = 0xABCD;
    config.Settings.Locale = 53;
    VirtualBreathalyser device(config);

    // Settings fields sit at fixed payload offsets: channel at 26, passwords at 27 and 29, locale
    // at 32.
    const Bytes settings = SplitFrames(device.MakeReport(0x62))[0].Payload;
    EXPECT_EQ(95, settings[26]);
    EXPECT_EQ(0x1234, Word(settings, 27));
    EXPECT_EQ(0xABCD, Word(settings, 29));
    EXPECT_EQ(53, settings[32]);

    const Bytes logo = SplitFrames(device.MakeReport(0x65))[0].Payload;
    // The first logo is space-padded to 8 bytes; the second is copied as encoded and followed by a
    // TAB.
    EXPECT_EQ(Concat({Bytes{'L', 'O', 'G', 'O', ' ', ' ', ' ', ' '},
                      Bytes(config.StartLogo2.begin(), config.StartLogo2.end()), Hex("09")}),
              logo);

    // Header texts are joined by TAB (09) and ended with 00.
    EXPECT_EQ(Hex("41 09 42 09 43 09 44 00"), SplitFrames(device.MakeReport(0x9C))[0].Payload);
    // A second argument supplies the one-byte payload: 00+03+9B+66 = 0x104, so the sum is 04.
    EXPECT_EQ(Hex("AA FE 00 03 9B 66 04"), device.MakeReport(0x9B, 0x66));
    // An unknown command yields no bytes.
    EXPECT_TRUE(device.MakeReport(0x55).empty());
}

TEST(GeneratedRecords, SameSeedGivesTheSameValidAndVariedRecords) {
    // Seed first, count second: equal seeds must give identical payloads, and a different seed
    // must differ somewhere.
    const auto a = GenerateRecords(7, 400);
    const auto b = GenerateRecords(7, 400);
    const auto c = GenerateRecords(8, 400);
    ASSERT_EQ(400u, a.size());
    bool allSame = true;
    bool anyDifferent = false;
    std::set<int> types, units;
    int zeros = 0, yesNo = 0, texts = 0, nonAscii = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        allSame = allSame && RecordPayload(a[i]) == RecordPayload(b[i]);
        anyDifferent = anyDifferent || RecordPayload(a[i]) != RecordPayload(c[i]);
        const SimRecord& r = a[i];
        // Counters run from 1 upward in order.
        EXPECT_EQ(i + 1, r.Counter);
        EXPECT_LE(r.TestType, 3);
        EXPECT_LE(r.ResultKind, 3);
        EXPECT_LE(r.UnitCode, 15);
        EXPECT_TRUE(r.Month >= 1 && r.Month <= 12 && r.Day >= 1 && r.Day <= 31);
        EXPECT_TRUE(r.Hour < 24 && r.Minute < 60 && r.Second < 60);
        EXPECT_TRUE(r.Year >= 2000 && r.Year <= 2099);
        types.insert(r.TestType);
        units.insert(r.UnitCode);
        zeros += r.Reading == 0;
        yesNo += r.ResultKind == 1;
        texts += !r.Text.empty();
        nonAscii +=
            std::any_of(r.Text.begin(), r.Text.end(), [](char ch) { return (ch & 0x80) != 0; });
    }
    EXPECT_TRUE(allSame);
    EXPECT_TRUE(anyDifferent);
    // All four test types from 0 to 3 appear across 400 records.
    EXPECT_EQ(4u, types.size());
    EXPECT_GE(units.size(), 5u);
    EXPECT_GT(zeros, 0);
    EXPECT_LT(zeros, 400);
    EXPECT_GT(yesNo, 0);
    EXPECT_GT(texts, 0);
    EXPECT_LT(texts, 400);
    EXPECT_GT(nonAscii, 0);
    // A count above 65535 is capped at 0xFFFF, the largest 16-bit counter.
    EXPECT_EQ(0xFFFFu, GenerateRecords(1, 70000).size());
}

}  // namespace
