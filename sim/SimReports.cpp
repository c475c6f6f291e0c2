/*
 * Builds the bare payload bytes of each report the simulated breathalyser sends, reading only a
 * SimDeviceConfig. Each function appends fields in wire order to a fresh vector. Words go out
 * big-endian through PutWord, fixed-width texts are cut or padded through PutFixed, and free texts
 * go out raw through PutText. Record counts left unset in the config fall back to the number of
 * stored records, capped at 0xFFFF. VirtualBreathalyser wraps these payloads into device frames.
 */
#include "SimReports.h"

#include <algorithm>
#include <string>

namespace {

// The high byte goes first, so 2024 (0x07E8) is sent as 07 E8.
void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Exactly width bytes of text: cut, or padded with pad.
void PutFixed(std::vector<uint8_t>& out, const std::string& text, size_t width, char pad) {
    // No terminator is added. With width 6 and pad '0', "2010051" is sent as "201005" and "21" as
    // "210000".
    for (size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
    }
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// An unset count means "as many as are stored". The min stops a vector of more than 65535 records
// from wrapping, so 70000 records report 65535.
uint16_t CountOrDefault(const std::optional<uint16_t>& value, const SimDeviceConfig& config) {
    return value.value_or(static_cast<uint16_t>(std::min<size_t>(config.Records.size(), 0xFFFF)));
}

}  // namespace

// Uses the same default as the total field of the record-memory report.
uint16_t ReportedRecordCount(const SimDeviceConfig& config) {
    return CountOrDefault(config.TotalNumRec, config);
}

// The payload is 5 bytes: the status byte, then the calibration error word and the blow error
// word.
std::vector<uint8_t> RunStatusPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out{config.RunStatus};
    PutWord(out, config.CalError);
    PutWord(out, config.BlowError);
    return out;
}

// The full payload is 54 bytes: 40 bytes of text (10+10+10+6+4), then 14 bytes of calibration date
// and cycle, language, unit and the three LED words.
std::vector<uint8_t> DeviceInfoPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    PutFixed(out, config.ModelCode, 10, ' ');
    PutFixed(out, config.ModelSN, 10, ' ');
    PutFixed(out, config.SensorSN, 10, ' ');
    PutFixed(out, config.SWVer, 6, '0');
    PutFixed(out, config.HWVer, 4, '0');
    PutWord(out, config.CalYear);
    out.push_back(config.CalMonth);
    out.push_back(config.CalDay);
    PutWord(out, config.CalCycle);
    out.push_back(config.Language);
    out.push_back(config.Unit);
    PutWord(out, config.LEDGreen);
    PutWord(out, config.LEDYellow);
    PutWord(out, config.LEDRed);
    // This can only shorten the payload. A value of 60 keeps all 54 bytes, 20 keeps the model code
    // and model serial number, and 0 leaves the payload empty.
    if (config.DeviceInfoBytes && *config.DeviceInfoBytes < out.size())
        out.resize(*config.DeviceInfoBytes);
    return out;
}

// The payload is 7 bytes, with the time before the date.
std::vector<uint8_t> ClockPayload(const SimDeviceConfig& config) {
    const SimClock& c = config.Clock;
    std::vector<uint8_t> out{c.Hour, c.Minute, c.Second};
    PutWord(out, c.Year);
    out.push_back(c.Month);
    out.push_back(c.Day);
    return out;
}

// The payload is 10 bytes. The total and the last index default separately, so setting only
// TotalNumRec still reports Records.size() as the last index.
std::vector<uint8_t> RecordMemoryPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    PutWord(out, config.AdrLastRec);
    PutWord(out, CountOrDefault(config.TotalNumRec, config));
    PutWord(out, CountOrDefault(config.IndexLastRec, config));
    PutWord(out, config.NumDeleteRec);
    PutWord(out, config.StatusMemory);
    return out;
}

// The payload is 46 bytes: model 0-9, clock 10-16, calibration date 17-20, cycle 21-22, errors
// 23-26, language 27, versions 28-37, memory status 38, pressure 39-40, voltage 41-42, temperature
// 43, reserved 44-45.
std::vector<uint8_t> FullStatusPayload(const SimDeviceConfig& config) {
    const SimClock& c = config.Clock;
    std::vector<uint8_t> out;
    PutFixed(out, config.ModelCode, 10, ' ');
    out.insert(out.end(), {c.Hour, c.Minute, c.Second});
    PutWord(out, c.Year);
    out.insert(out.end(), {c.Month, c.Day});
    PutWord(out, config.CalYear);
    out.insert(out.end(), {config.CalMonth, config.CalDay});
    PutWord(out, config.CalCycle);
    PutWord(out, config.CalError);
    PutWord(out, config.BlowError);
    out.push_back(config.Language);
    PutFixed(out, config.SWVer, 6, '0');  // payload 28-33
    PutFixed(out, config.HWVer, 4, '0');  // payload 34-37
    // This one field is a single byte here, so values above 255 are clamped rather than truncated:
    // 300 (0x12C) is sent as FF, not 2C.
    out.push_back(static_cast<uint8_t>(std::min<uint16_t>(config.StatusMemory, 0xFF)));
    PutWord(out, config.Pressure);
    PutWord(out, config.Voltage);
    out.push_back(config.Temperature);
    out.insert(out.end(), {0x00, 0x00});  // reserved
    return out;
}

std::vector<uint8_t> SerialNumberPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    PutFixed(out, config.ModelSN, 10, ' ');
    PutFixed(out, config.SensorSN, 10, ' ');
    return out;
}

// The payload is 35 bytes. Unit and language are taken from SimDeviceConfig and placed between
// KeyTone and DisplayPrior.
std::vector<uint8_t> SettingsPayload(const SimDeviceConfig& config) {
    const SimClock& c = config.Clock;
    const SimSettings& s = config.Settings;
    std::vector<uint8_t> out{c.Hour, c.Minute, c.Second};
    PutWord(out, c.Year);
    out.insert(out.end(), {c.Month, c.Day, s.Brightness, s.KeyTone, config.Unit, config.Language,
                           s.DisplayPrior, s.PrintSetting, s.PrintOverValue});
    PutWord(out, s.BlowValue);
    PutWord(out, s.FlowThreshold);
    out.push_back(s.Slope);
    PutWord(out, s.BrACRatio);
    out.insert(out.end(), s.RFAdr.begin(), s.RFAdr.end());
    out.insert(out.end(), {s.RFFreq, s.RFChannel});
    PutWord(out, s.DefaultPassword);
    PutWord(out, s.FactoryPassword);
    out.insert(out.end(), {s.Standard, s.Locale});
    return out;
}

// The payload is 16 bytes: the sensor serial number, then the green, yellow and red words.
std::vector<uint8_t> SensorLedPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    PutFixed(out, config.SensorSN, 10, ' ');
    PutWord(out, config.LEDGreen);
    PutWord(out, config.LEDYellow);
    PutWord(out, config.LEDRed);
    return out;
}

// The first logo is 8 fixed bytes, then StartLogo2 goes out unchanged, then a closing TAB. The
// defaults give 8 + 10 + 1 = 19 bytes.
std::vector<uint8_t> StartLogoPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    PutFixed(out, config.StartLogo1, 8, ' ');
    PutText(out, config.StartLogo2);
    out.push_back(0x09);
    return out;
}

// The four lines are separated by TABs, not ended by them, and the whole block ends with a single
// 0x00.
std::vector<uint8_t> PrintHeaderPayload(const SimDeviceConfig& config) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < config.PrintHeader.size(); ++i) {
        if (i > 0) out.push_back(0x09);
        PutText(out, config.PrintHeader[i]);
    }
    out.push_back(0x00);
    return out;
}
