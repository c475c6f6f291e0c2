/*
 * Decodes the device's configuration reports from RxFrame into DeviceInfo and the hidden service
 * area. Each handler first checks the frame's length field, then reads payload fields at fixed
 * offsets. It copies them into DeviceInfo under InfoLock, fills the service-area controls and
 * lines, acknowledges with an Accepted reply, and finally sets OperationState to Idle so another
 * operation can be opened. A frame whose length field is too short frees the operation without a
 * reply; every handler except the sensor LED report also writes an error line with the length.
 * Text conversion happens outside the lock.
 */
#include "link/ConfigReports.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/DateTimeText.h"
#include "core/ServiceArea.h"
#include "core/SharedState.h"
#include "core/Ui.h"
#include "link/ByteText.h"
#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "link/ReportFields.h"

namespace {

// Looks up a label's text in the shared Texts table.
std::string T(const SharedState& s, const TextRef& ref) {
    return Text(s.Texts, ref);
}

// An LED band limit in thousandths, shown with two decimals (thousandths cut off).
std::string LedText(int32_t value) {
    // The last digit is dropped first, then the rest is split. Example: 1234 thousandths gives t =
    // 123, then 123 / 100 = 1, (23) / 10 = 2 and 123 % 10 = 3, so "1.23".
    const int32_t t = value / 10;
    return std::to_string(t / 100) + "." + std::to_string((t % 100) / 10) + std::to_string(t % 10);
}

// At least four upper-case hex digits.
std::string PasswordText(int32_t value) {
    char text[16];
    // %04X pads with zeros to four digits and uses more digits when needed, e.g. 0x1A gives
    // "001A". The cast to unsigned makes a negative value print as a large hex number.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

void SerialNumberReport(SharedState& s) {
    const int32_t length = FrameLengthField(s);
    // Below 22 the length is shown after the error text, and the operation is freed without an
    // Accepted reply, so the device gets no acknowledgement.
    if (length < 22) {
        s.ui.ServiceLine(T(s, kConfigErrorLowerText) + std::to_string(length));
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    // The model serial is payload bytes 0-9 and the sensor serial bytes 10-19.
    const std::string modelSN = PayloadChars(s, 0, 10);
    const std::string sensorSN = PayloadChars(s, 10, 10);
    {
        // Both serials are stored in one locked block, so a reader holding InfoLock sees them
        // updated together.
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.ModelSN = modelSN;
        s.DeviceInfo.SensorSN = sensorSN;
    }
    s.ui.ServiceLine(kSeparatorLine);
    s.ui.ServiceLine(T(s, kModelSNText) + modelSN);
    s.ui.SetServiceValue("ModelSN", modelSN);
    s.ui.SetServiceValue("SensorSN", sensorSN);
    // The sensor serial is shown in two controls; both are set so neither keeps an older value.
    s.ui.SetServiceValue("SensorSN2", sensorSN);
    // The reply is sent before OperationState returns to Idle, so no new operation can be claimed
    // until SendReply has returned.
    SendReply(s, ReplyCodes::Accepted);
    s.OperationState.store(OperationStates::Idle);
}

void SettingsReport(SharedState& s) {
    const int32_t length = FrameLengthField(s);
    if (length < 29) {
        s.ui.ServiceLine(T(s, kConfigErrorText) + std::to_string(length));
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    // A payload shorter than the 33 bytes decoded here reads the missing ones as 0.
    TAlcoholInformation v;
    // Time is bytes 0-2 in TTime's field order. The date is a two-byte word at 3-4 followed by
    // bytes 5 and 6.
    v.RTime = TTime{PayloadByte(s, 0), PayloadByte(s, 1), PayloadByte(s, 2)};
    v.RDate = TDate{PayloadWord(s, 3), PayloadByte(s, 5), PayloadByte(s, 6)};
    v.Brightness = PayloadByte(s, 7);
    v.KeyTone = PayloadByte(s, 8);
    v.CUnit = PayloadByte(s, 9);
    v.Language = PayloadByte(s, 10);
    v.DisplayPrior = PayloadByte(s, 11);
    v.PrintSetting = PayloadByte(s, 12);
    v.PrintOverVaule = PayloadByte(s, 13);
    v.BolwValue = PayloadWord(s, 14);
    v.FlowThreshold = PayloadWord(s, 16);
    v.Slope = PayloadByte(s, 18);
    v.BrACRatio = PayloadWord(s, 19);
    // The four RF address bytes are 21-24, so RFFreq follows at 25.
    for (int i = 0; i < 4; ++i) v.RFAdr[i] = PayloadByte(s, 21 + i);
    v.RFFreq = PayloadByte(s, 25);
    v.RFChannel = PayloadByte(s, 26);
    // Both passwords are two-byte words: the default one at 27-28 and the factory one at 29-30.
    v.DefautPassword = PayloadWord(s, 27);
    v.FactoryPassword = PayloadWord(s, 29);
    v.Standard = PayloadByte(s, 31);
    v.Locale = PayloadByte(s, 32);
    {
        // All settings are copied in one locked block, so a reader holding InfoLock never sees a
        // mix of old and new values.
        std::lock_guard lock(s.InfoLock);
        auto& d = s.DeviceInfo;
        d.RTime = v.RTime;
        d.RDate = v.RDate;
        d.Brightness = v.Brightness;
        d.KeyTone = v.KeyTone;
        d.CUnit = v.CUnit;
        d.Language = v.Language;
        d.DisplayPrior = v.DisplayPrior;
        d.PrintSetting = v.PrintSetting;
        d.PrintOverVaule = v.PrintOverVaule;
        d.BolwValue = v.BolwValue;
        d.FlowThreshold = v.FlowThreshold;
        d.Slope = v.Slope;
        d.BrACRatio = v.BrACRatio;
        d.RFAdr = v.RFAdr;
        d.RFFreq = v.RFFreq;
        d.RFChannel = v.RFChannel;
        d.DefautPassword = v.DefautPassword;
        d.FactoryPassword = v.FactoryPassword;
        d.Standard = v.Standard;
        d.Locale = v.Locale;
    }

    // Brightness 1-10 is entry Brightness - 1 of "1".."10", i.e. the value itself;
    // other values are shown as they are.
    const std::string brightness = std::to_string(v.Brightness);
    const std::string keyTone = ItemOrIndex(kKeytoneItems, v.KeyTone);
    const std::string unit = UnitName(v.CUnit);
    const std::string language = LanguageName(v.Language);
    const std::string limit = HundredthsText(v.PrintOverVaule);

    Ui& ui = s.ui;
    ui.SetServiceValue("ComboBoxBrightness", brightness);
    ui.SetServiceValue("ComboBoxKeytone", keyTone);
    ui.SetServiceValue("ComboBoxUnit", unit);
    ui.SetServiceValue("ComboBoxLanguage", language);
    ui.SetServiceValue("ComboBoxDisplayPrior", ItemOrIndex(kDisplayPriorItems, v.DisplayPrior));
    ui.SetServiceValue("ComboBoxPrintSetting", ItemOrIndex(kPrintSettingItems, v.PrintSetting));
    ui.SetServiceValue("EditPrintOver", limit);
    ui.SetServiceValue("EditBlowThreshold", std::to_string(v.BolwValue));
    ui.SetServiceValue("EditFlowThreshold", std::to_string(v.FlowThreshold));
    ui.SetServiceValue("EditSlope", std::to_string(v.Slope));
    ui.SetServiceValue("EditBrAC", std::to_string(v.BrACRatio));
    ui.SetServiceValue("RFadr1", HexPair(v.RFAdr[0]));
    ui.SetServiceValue("RFadr2", HexPair(v.RFAdr[1]));
    ui.SetServiceValue("RFadr3", HexPair(v.RFAdr[2]));
    ui.SetServiceValue("RFadr4", HexPair(v.RFAdr[3]));
    ui.SetServiceValue("ComboBoxRFFreq", ItemOrIndex(kRFFreqItems, v.RFFreq));
    // Channels below 80 map to item 0. From 80 up the item is RFChannel minus 80, e.g. channel 85
    // gives item 5. The comparison comes first so the unsigned subtraction cannot wrap.
    ui.SetServiceValue("ComboBoxRFChannel",
                       RFChannelItem(v.RFChannel < 80 ? 0u : v.RFChannel - 80u));
    ui.SetServiceValue("ComboBox1", ItemOrIndex(kStandardItems, v.Standard));
    ui.SetServiceValue("ComboBox2", ItemOrIndex(kCountryItems, v.Locale));

    // The lines below reuse the strings built for the controls above, so the controls and the
    // lines show the same text.
    ui.ServiceLine(kSeparatorLine);
    ui.ServiceLine(T(s, kDateText) + DateText(v.RDate));
    ui.ServiceLine(T(s, kTimeText) + TimeText(v.RTime));
    ui.ServiceLine(T(s, kBrightnessText) + brightness);
    ui.ServiceLine(T(s, kKeyToneText) + keyTone);
    ui.ServiceLine(T(s, kSettingsUnitText) + unit);
    ui.ServiceLine(T(s, kSettingsLanguageText) + language);
    ui.ServiceLine(T(s, kAlcoholLimitText) + limit + " mg/L");
    ui.ServiceLine(T(s, kCalBlowText) + std::to_string(v.BolwValue));
    ui.ServiceLine(T(s, kFlowThresholdText) + std::to_string(v.FlowThreshold) + " ml");
    ui.ServiceLine(T(s, kCalSlopeText) + std::to_string(v.Slope));
    ui.ServiceLine(T(s, kBrACRatioText) + std::to_string(v.BrACRatio));

    // The passwords go only to their edit fields and are not written into any service line.
    ui.SetServiceValue("EditPassword", PasswordText(v.DefautPassword));
    ui.SetServiceValue("EditFactoryPassword", PasswordText(v.FactoryPassword));
    SendReply(s, ReplyCodes::Accepted);
    s.OperationState.store(OperationStates::Idle);
}

void SensorLedReport(SharedState& s) {
    // A short sensor LED report frees the operation quietly: no error line and no reply.
    if (FrameLengthField(s) < 18) {
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    // The sensor serial is bytes 0-9, followed by the three band limits as words at 10, 12 and 14.
    const std::string sensorSN = PayloadChars(s, 0, 10);
    const int32_t green = PayloadWord(s, 10);
    const int32_t yellow = PayloadWord(s, 12);
    const int32_t red = PayloadWord(s, 14);
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.SensorSN = sensorSN;
        s.DeviceInfo.LEDGreenValue = green;
        s.DeviceInfo.LEDYellowValue = yellow;
        s.DeviceInfo.LEDRedValue = red;
    }
    Ui& ui = s.ui;
    ui.ServiceLine(kSeparatorLine);
    ui.SetServiceValue("SensorSN", sensorSN);
    ui.SetServiceValue("SensorSN2", sensorSN);
    // Each band starts one hundredth above the one below it.
    ui.SetServiceValue("EditGreen", "0.00");
    ui.SetServiceValue("EditGreenH", LedText(green));
    // Example: green 1500 gives a green band of 0.00-1.50, and yellow starts at LedText(1510) =
    // "1.51".
    ui.SetServiceValue("EditYellow", LedText(green + 10));
    ui.SetServiceValue("EditYellowH", LedText(yellow));
    ui.SetServiceValue("EditRed", LedText(yellow + 10));
    ui.SetServiceValue("EditRedH", LedText(red));
    SendReply(s, ReplyCodes::Accepted);
    s.OperationState.store(OperationStates::Idle);
}

void StartLogoReport(SharedState& s) {
    const int32_t length = FrameLengthField(s);
    if (length < 10) {
        s.ui.ServiceLine(T(s, kConfigErrorText) + std::to_string(length));
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    s.ui.ServiceLine(kSeparatorLine);
    // The first logo line is taken from payload bytes 0-7.
    const std::string logo1 = PayloadChars(s, 0, 8);
    // The second line runs from byte 8 to the first TAB or the end of the payload.
    const int32_t size = PayloadSize(s);
    // Payload byte i sits at RxFrame[3 + i]. Example: a 14-byte payload with a TAB at byte 12
    // stops the scan at end = 12, giving a four-byte second line from bytes 8-11.
    int32_t end = 8;
    while (end < size && s.RxFrame[3 + end] != 0x09) ++end;
    // When there is no byte after the first eight, or byte 8 is a TAB, the second line is empty
    // and DecodeUtf8 is not called.
    const std::string logo2 =
        end > 8 ? DecodeUtf8(&s.RxFrame[3 + 8], static_cast<size_t>(end - 8)) : std::string();
    {
        std::lock_guard lock(s.InfoLock);
        s.DeviceInfo.StartLogo1 = logo1;
        s.DeviceInfo.StartLogo2 = logo2;
    }
    s.ui.SetServiceValue("EditLogo1", logo1);
    s.ui.SetServiceValue("EditLogo2", logo2);
    // Only the first logo line goes to the service lines; the second appears only in its edit
    // field.
    s.ui.ServiceLine(T(s, kStartLogoText) + logo1);
    SendReply(s, ReplyCodes::Accepted);
    s.OperationState.store(OperationStates::Idle);
}

void PrintHeaderReport(SharedState& s) {
    const int32_t length = FrameLengthField(s);
    if (length < 6) {
        s.ui.ServiceLine(T(s, kConfigErrorLowerText) + std::to_string(length));
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    // The fields lie in the payload without its last byte, separated by TABs.
    const int32_t end = PayloadSize(s) - 1;
    const uint8_t* payload = &s.RxFrame[3];
    std::array<std::string, 4> fields;
    int32_t pos = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0 && pos >= end) break;  // nothing after the TAB: the rest stay empty
        // Two TABs in a row give an empty field, because the scan stops at once and pos only steps
        // over the TAB.
        const int32_t start = pos;
        while (pos < end && payload[pos] != 0x09) ++pos;
        fields[k] = DecodeUtf8(payload + start, static_cast<size_t>(pos - start));
        if (pos < end) ++pos;  // past the TAB
    }
    Ui& ui = s.ui;
    ui.SetServiceValue("Edit_Print1", fields[0]);
    ui.SetServiceValue("Edit_Print2", fields[1]);
    ui.SetServiceValue("Edit_Print3", fields[2]);
    ui.SetServiceValue("Edit_Print4", fields[3]);
    ui.ServiceLine(kSeparatorLine);
    // These captions are fixed English strings, not taken from Texts like the other reports'
    // lines.
    ui.ServiceLine("Station:" + fields[0]);
    ui.ServiceLine("Location:" + fields[1]);
    ui.ServiceLine("Test Location:" + fields[2]);
    ui.ServiceLine("Name of Tester:" + fields[3]);
    SendReply(s, ReplyCodes::Accepted);
    s.OperationState.store(OperationStates::Idle);
}
