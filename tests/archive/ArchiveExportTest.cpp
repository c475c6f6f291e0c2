// The archive's exports: the reading split from its shown result, .csv fields
// quoted where a spreadsheet needs it, the table's decimal mark, a device's
// firmware against the current one, and device texts that cannot act on a
// terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "ArchiveFixtures.h"
#include "archive/ArchiveExport.h"
#include "archive/ArchiveQuery.h"

TEST(ArchiveExport, ShownResultsSplitIntoTheNumberAndItsUnit) {
    struct Case {
        const char* shown;
        const char* number;
        const char* unit;
    } cases[] = {
        {" 0.123 mg/l ", "0.123", "mg/l"},
        {"35 ug/100ml", "35", "ug/100ml"},
        {"0.200 %", "0.200", "%"},
        {"1.51 Per mille", "1.51", "Per mille"},
        {"0", "0", ""},
        {"Alcohol", "", ""},  // a yes/no test's word holds no reading
        {"No Alcohol", "", ""},
        {"12abc", "", ""},   // a number running on into letters is none
        {". mg/l", "", ""},  // a lone decimal point is none
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const ArchiveReading r = ReadingOfShownResult(c.shown);
        EXPECT_EQ(r.Number, c.number) << c.shown;
        EXPECT_EQ(r.Unit, c.unit) << c.shown;
    }
}

TEST(ArchiveExport, CsvFieldsAreQuotedOnlyWhereTheTableNeedsIt) {
    EXPECT_EQ(CsvField("Driver 12", ','), "Driver 12");
    EXPECT_EQ(CsvField("a,b", ','), "\"a,b\"");
    EXPECT_EQ(CsvField("a,b", ';'), "a,b");
    EXPECT_EQ(CsvField("a;b", ';'), "\"a;b\"");
    EXPECT_EQ(CsvField("say \"hi\"", ','), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines", ','), "\"two\nlines\"");
    EXPECT_EQ(CsvField(" padded", ','), "\" padded\"");
}

TEST(ArchiveExport, RecordsTableHasOneTitleRowIsoDatesAndTheChosenDecimalMark) {
    ArchiveRecordRow row;
    row.Serial = "KV1";
    row.Model = "KOVAN";
    row.Counter = 7;
    row.Date = TDate{2024, 3, 7};
    row.Time = TTime{13, 5, 9};
    row.ShownMode = "Active Test ";
    row.ShownResult = "0.250 mg/l ";
    row.Alcohol = true;
    row.Mode = ArchiveTestMode::Active;
    row.FreeText = "Müller; \"night\" shift";
    const std::string csv = RecordsCsv({row}, ArchiveCsvStyle{';', ','});
    EXPECT_EQ(csv,
              "serial;model;counter;date;time;mode;result;reading;unit;raw_reading;shown_result;"
              "free_text;source\r\n"
              "KV1;KOVAN;7;2024-03-07;13:05:09;active;alcohol;0,250;mg/l;;0.250 mg/l;"
              "\"Müller; \"\"night\"\" shift\";download\r\n");
}

TEST(ArchiveExport, TheFirmwareStatusIsUnknownWithoutACurrentFirmwareOrAComparison) {
    ArchiveDeviceRow device;
    device.Model = "KOVAN";
    device.Serial = "KV1";
    device.SWVer = "2.01.005";
    // The rule stands in for the update's: a plain string comparison is enough here.
    const auto rule = [](const std::string& running,
                         const std::string& offered) -> std::optional<bool> {
        if (running == "?" || offered == "?") return std::nullopt;
        return offered <= running;
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> versions;
        bool withRule;
        const char* running;
        const char* standing;
    };
    for (const Case& c : {
             Case{"older", {{"KOVAN", "2.01.006"}}, true, "2.01.005", "update available"},
             Case{"same", {{"KOVAN", "2.01.005"}}, true, "2.01.005", "current"},
             Case{"no firmware for the model", {{"ZET", "2.01.006"}}, true, "2.01.005", "unknown"},
             Case{"nothing stored", {}, true, "2.01.005", "unknown"},
             Case{"not comparable", {{"KOVAN", "2.01.006"}}, true, "?", "unknown"},
             Case{"no rule", {{"KOVAN", "2.01.006"}}, false, "2.01.005", "unknown"},
         }) {
        SCOPED_TRACE(c.what);
        device.SWVer = c.running;
        ArchiveCurrentFirmware current{c.versions, {}};
        if (c.withRule) current.UpToDate = rule;
        EXPECT_EQ(FirmwareStandingName(device, current), c.standing);
    }

    // The two columns come last, the current version empty where none is stored.
    device.SWVer = "2.01.005";
    const std::string csv = DevicesCsv({device}, ArchiveCsvStyle{}, {{}, rule});
    const std::string titles = csv.substr(0, csv.find("\r\n"));
    EXPECT_TRUE(titles.ends_with(",records,current_firmware,firmware_status")) << titles;
    EXPECT_TRUE(csv.ends_with(",,unknown\r\n")) << csv;
    EXPECT_NE(DevicesJson({device}, {{}, rule}).find("\"current_firmware\": null"),
              std::string::npos);
}

namespace {

// A device whose serial number and free text would clear the screen and break
// the table's lines if printed raw.
constexpr const char* kHostileSerial = "K1\x1b[2J\nX";
constexpr const char* kHostileSerialShown = "K1\\x1b[2J\\x0aX";

struct HostileArchive {
    ArchiveInFolder place;
    std::unique_ptr<Archive> archive = place.Open();
    std::vector<ArchiveDeviceRow> devices;
    std::vector<ArchiveRecordRow> records;

    HostileArchive() {
        if (!archive) return;
        std::vector<std::string> lines = {
            RecordPacketLine(1, 0, 2024, 3, 1, 8, 0, 0, 0x00, "drv\x1b]0;pwned\x07"),
            RecordPacketLine(2, 350, 2024, 3, 2)};
        const ArchiveStoreResult stored =
            StoreDownload(*archive, DownloadOf(kHostileSerial, lines));
        EXPECT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
        ArchiveError error;
        devices = ArchiveDevices(
            *archive, std::chrono::year_month_day{std::chrono::year(2024) / 3 / 10}, true, error);
        records = ArchiveRecords(*archive, {}, {}, 0, 10, error);
        EXPECT_FALSE(error.Failed()) << error.Detail;
    }
};

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(ArchiveExport, DeviceTextsInTheTablesShowTheirControlCharactersEscaped) {
    HostileArchive a;
    ASSERT_EQ(a.devices.size(), 1u);
    ASSERT_EQ(a.records.size(), 2u);
    const struct {
        std::string table;
        size_t lines;  // the titles and one line per row: the serial's line feed breaks none
    } tables[] = {{DevicesTable(a.devices), 2}, {RecordsTable(a.records), 3}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        EXPECT_EQ(t.table.find('\x1b'), std::string::npos);
        EXPECT_EQ(t.table.find('\x07'), std::string::npos);
        EXPECT_NE(t.table.find(kHostileSerialShown), std::string::npos);
        EXPECT_EQ(LineCount(t.table), t.lines);
    }
    EXPECT_NE(RecordsTable(a.records).find("drv\\x1b]0;pwned\\x07"), std::string::npos);
}

TEST(ArchiveExport, CsvAndJsonAreEscapedOnlyForATerminal) {
    HostileArchive a;
    ASSERT_EQ(a.records.size(), 2u);
    ArchiveCsvStyle file;
    ArchiveCsvStyle terminal;
    terminal.Terminal = true;

    // For a file or another program every byte stays as the device sent it.
    const std::string kept = RecordsCsv(a.records, file);
    EXPECT_NE(kept.find(std::string("\"") + kHostileSerial + "\""), std::string::npos) << kept;
    EXPECT_NE(DevicesCsv(a.devices, file).find(kHostileSerial), std::string::npos);

    for (const std::string& shown :
         {RecordsCsv(a.records, terminal), DevicesCsv(a.devices, terminal)}) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos);
        EXPECT_NE(shown.find(kHostileSerialShown), std::string::npos);
    }

    // JSON escapes the controls below 0x20 itself; DEL and the 8-bit controls
    // are escaped for a terminal, and the JSON means the same.
    const std::string json =
        "[\"a\x7f"
        "b\xc2\x9b"
        "2J\xc3\xa9\"]";
    EXPECT_EQ(TerminalJson(json), "[\"a\\u007fb\\u009b2J\xc3\xa9\"]");
    EXPECT_EQ(RecordsJson(a.records).find('\x1b'), std::string::npos);
}
