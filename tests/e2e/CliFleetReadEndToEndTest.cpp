// brevalon-cli reading the fleet on the archive server (a real PostgreSQL
// server started by the test), as an auditor at a fourth PC would: the
// records, devices and exports of every PC, with the site and PC that sent
// each record, and a site chosen with --site.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/ArchiveExport.h"
#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSend.h"
#include "archive/ServerFixture.h"
#include "e2e/RunCli.h"

namespace {

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // std::getline drops each \n, and a final line end yields no empty last line, so a CSV with a
    // title row and n rows gives n + 1 lines; an empty text gives none.
    for (std::string line; std::getline(in, line);) {
        // Strips the \r of a Windows line end, so output ended with CRLF and with LF counts and
        // compares alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Two PCs at two sites have sent to the server: north K1001 records 1-30,
// south K2002 records 1-12 and K1001 records 25-40 (31-40 new to the server).
// The PC that reads has an empty data folder of its own.
class CliFleetRead : public ::testing::Test {
  protected:
    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        // Kept in a member so it lasts as long as the test, through every CLI run below.
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        // Each test gets a database of its own named cli_fleet_read; the history test writes into
        // it under that name with plain SQL.
        url_ = ServerUrl(PlainServer(), FreshDatabase(PlainServer(), "cli_fleet_read"));
        const ArchiveServerAddressRead address = ReadArchiveServerAddress(url_);
        // A failed ASSERT in SetUp ends the test before anything is sent, with the parser's detail
        // as the message.
        ASSERT_EQ(address.Problem, AddressProblem::None) << address.Detail;
        // Sends as one PC would: a new archive in a folder of its own, the downloads stored under
        // this PC's name, then everything unsent handed to the server under the given site. An
        // ASSERT inside the lambda returns from the lambda only; gtest still marks the test
        // failed.
        const auto send =
            [&](const std::string& pc, const std::string& site,
                const std::vector<std::pair<std::string, std::pair<int, int>>>& downloads) {
                ArchiveInFolder place;
                auto archive = place.Open();
                ASSERT_TRUE(archive);
                // Download times in milliseconds, 1000 apart within one call: the first download
                // is stored at 1'700'000'001'000, the second at 1'700'000'002'000.
                int64_t at = 1'700'000'000'000;
                for (const auto& [serial, range] : downloads) {
                    ArchiveDownload d = DownloadOf(
                        serial, RecordPacketLines(range.first, range.second), at += 1000);
                    d.Origin.PcName = pc;
                    ASSERT_FALSE(StoreDownload(*archive, d).Error.Failed());
                }
                // The site is given once per send, so every record this call sends goes out under
                // that one site.
                const SendReport sent = SendUnsent(*archive, address.Address, site);
                ASSERT_FALSE(sent.Problem) << sent.Problem.Detail;
            };
        send("PC-NORTH", "north", {{"K1001", {1, 30}}});
        // South sends K1001 records 25-40 after north sent 1-30, so the server keeps 25-30 as
        // north's only; south adds 10 K1001 records and 12 K2002 records, the counts the tests
        // rely on.
        send("PC-SOUTH", "south", {{"K2002", {1, 12}}, {"K1001", {25, 40}}});
    }

    // Every call through here reads the server: --archive with its URL comes before the archive
    // command, and reader_ is the data folder, which stays empty.
    CliRun Cli(const QStringList& arguments) {
        return RunCli(QStringList{"--archive", QString::fromStdString(url_), "archive"} + arguments,
                      reader_.path());
    }

    std::unique_ptr<PasswordFile> passwords_;
    std::string url_;
    // A fresh folder that is removed with the fixture; the local-archive checks rely on it being
    // empty.
    QTemporaryDir reader_;
};

TEST_F(CliFleetRead, RecordsOfASiteComeWithTheirSiteAndPc) {
    const CliRun run = Cli({"records", "--site", "south", "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = LinesOf(run.out);
    // The title row, south's ten new K1001 records (31-40) and its twelve K2002 records: 23 lines.
    ASSERT_EQ(lines.size(), 1u + 10 + 12) << run.out;
    EXPECT_TRUE(lines[0].ends_with(",source,site,pc")) << lines[0];
    // By serial, then date: K1001's records 31-40 (the south sent them first),
    // then K2002's.
    EXPECT_TRUE(lines[1].starts_with("K1001,KOVAN,31,")) << lines[1];
    // Index 11 is 1 + 10, the first row after K1001's ten.
    EXPECT_TRUE(lines[11].starts_with("K2002,KOVAN,1,")) << lines[11];
    // Every data row, not only the first, must end with the source, site and PC columns.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(",download,south,PC-SOUTH")) << lines[i];

    const CliRun table = Cli({"records", "--site", "north", "--device", "K1001"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const std::vector<std::string> rows = LinesOf(table.out);
    // No --format gives the table form: a title row and one row for each of the 30 records north
    // sent. Records 25-30 stay north's even though south sent them too.
    ASSERT_EQ(rows.size(), 1u + 30) << table.out;
    EXPECT_NE(rows[0].find("Site"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("north"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("PC-NORTH"), std::string::npos) << rows[1];
}

TEST_F(CliFleetRead, TheWholeFleetIsListedAndExportedFromTheServer) {
    const CliRun records = Cli({"records", "--format", "json"});
    ASSERT_EQ(records.exitCode, 0) << records.err;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(records.out)).array();
    // 40 K1001 records (1-30 from north and 31-40 from south, the overlap counted once) and 12
    // K2002 records.
    ASSERT_EQ(all.size(), 40 + 12);
    int south = 0;
    // The comparison is a bool, so it adds 1 for each south record.
    for (const QJsonValue& r : all) south += r.toObject()["site"].toString() == "south";
    EXPECT_EQ(south, 10 + 12);
    // Written page by page (a page per device), byte for byte the one array.
    {
        std::string problem;
        const auto server = OpenServerArchive(url_, TextTable{}, problem);
        ASSERT_TRUE(server) << problem;
        ArchiveError error;
        const auto rows =
            ArchiveRecords(*server, {}, {ArchiveRecordColumn::Device, false}, 0, 1000, error);
        ASSERT_FALSE(error.Failed()) << error.Detail;
        // RecordsJson of that one read must equal the CLI's output byte for byte, title, order and
        // spacing included.
        EXPECT_EQ(records.out, RecordsJson(rows, true));
    }

    const CliRun devices = Cli({"devices", "--format", "json"});
    ASSERT_EQ(devices.exitCode, 0) << devices.err;
    const QJsonArray listed =
        QJsonDocument::fromJson(QByteArray::fromStdString(devices.out)).array();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject()["serial"].toString(), "K1001");
    // K1001 comes first, with all 40 of its records on the server from both sites.
    EXPECT_EQ(listed[0].toObject()["records"].toInt(), 40);
    EXPECT_EQ(listed[1].toObject()["records"].toInt(), 12);

    const std::string file = reader_.filePath("fleet.csv").toStdString();
    const CliRun exported =
        Cli({"export", "--device", "K1001", "-o", QString::fromStdString(file)});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The exported file holds its title row and K1001's 40 records, taken from the server.
    EXPECT_EQ(LinesOf(bytes.str()).size(), 1u + 40);

    // Nothing of the server went into the reading PC's own archive.
    const CliRun local = RunCli({"archive", "records", "--format", "csv"}, reader_.path());
    ASSERT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(LinesOf(local.out).size(), 1u);
}

TEST_F(CliFleetRead, TheUpdateHistoryOfEveryPcIsReadFromTheServer) {
    // A run written straight into this test's database, so the CLI has another PC's entry to read;
    // started_at is in seconds.
    ASSERT_TRUE(PlainServer().Sql(
        "INSERT INTO update_history (device_serial, started_at, pc_name, site, device_number,"
        " model, from_version, to_version, code_file, code_sha256, outcome, failed_step,"
        " user_account) VALUES ('K2002'::bytea, 1700000000, 'PC-SOUTH', 'south', '2002',"
        " 'KOVAN', 'V2.13', 'V2.14', 'kovan-214.hex', 'ab12', 'updated', '', 'tester');",
        nullptr, "cli_fleet_read"))
        << PlainServer().Error();
    const CliRun run = Cli({"history", "--device", "K2002", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonArray runs = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    ASSERT_EQ(runs.size(), 1) << run.out;
    EXPECT_EQ(runs[0].toObject()["to_version"].toString(), "V2.14") << run.out;
    EXPECT_EQ(runs[0].toObject()["pc_name"].toString(), "PC-SOUTH") << run.out;
    // The seconds of started_at come back as UTC text in ISO form.
    EXPECT_EQ(runs[0].toObject()["started"].toString(), "2023-11-14T22:13:20Z") << run.out;
    // K1001 has no run, so its CSV is the title row alone.
    EXPECT_EQ(LinesOf(Cli({"history", "--device", "K1001", "--format", "csv"}).out).size(), 1u);
    // The reading PC's own archive has no runs.
    const CliRun local = RunCli({"archive", "history", "--format", "csv"}, reader_.path());
    ASSERT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(LinesOf(local.out).size(), 1u);
}

TEST_F(CliFleetRead, ASiteWithoutTheServerIsAUsageError) {
    // --site without --archive is a usage error (exit 2) whose message names the server.
    const CliRun run = RunCli({"archive", "records", "--site", "north"}, reader_.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--site reads the fleet on the archive server"), std::string::npos)
        << run.err;
    // Even with the server given, --site on devices is a usage error, since only records and
    // export take filters.
    const CliRun wrong = Cli({"devices", "--site", "north"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("the filters belong to the records and export commands"),
              std::string::npos)
        << wrong.err;
}

}  // namespace
