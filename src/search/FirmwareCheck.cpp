/*
 * Turns the facts of a firmware check into three display lines: the device line, the device
 * versions line, then either the firmware line or the no-firmware text.
 */
#include "search/FirmwareCheck.h"

#include "search/UpdateCheckTexts.h"

std::vector<std::string> FirmwareCheckLines(const TextTable& texts,
                                            const FirmwareCheckFacts& facts) {
    const std::string notKnown = Text(texts, kCheckNotKnownText);
    // An empty value reads as the not-known text, so an empty Serial with model KOVAN fills the
    // device line with KOVAN and that text.
    auto told = [&](const std::string& value) { return value.empty() ? notKnown : value; };
    std::vector<std::string> lines{
        FillFormat(Text(texts, kCheckDeviceText), {told(facts.DeviceModel), told(facts.Serial)}),
        FillFormat(Text(texts, kCheckDeviceVersionsText),
                   {told(facts.DeviceFirmware), told(facts.DeviceHardware)}),
    };
    if (facts.FirmwareAtHand)
        lines.push_back(FillFormat(Text(texts, kCheckFirmwareText),
                                   {told(facts.FirmwareModel), told(facts.FirmwareVersion),
                                    told(facts.FirmwareMinHardware)}));
    else
        lines.push_back(Text(texts, kCheckNoFirmwareText));
    return lines;
}
