// brevalon-cli's archive as a user meets it: downloads kept in the local
// archive of the data folder, and the archive commands run on it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveRetention.h"
#include "archive/ArchiveStore.h"
#include "e2e/Brevsim.h"
#include "e2e/RunCli.h"
#include "support/PostgresServer.h"
#include "support/ScopedEnvironment.h"

namespace {

QString ArchiveFile(const QTemporaryDir& data) {
    return data.filePath(QStringLiteral("BrevRec/archive.sqlite"));
}

std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const QString& path, const std::string& content) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
}

QJsonArray RecordsJson(const QTemporaryDir& data, const QStringList& filters = {}) {
    const CliRun run =
        RunCli(QStringList{"archive", "records", "--format", "json"} + filters, data.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
}

// The fields of one .csv line (quotes doubled inside quoted fields).
std::vector<std::string> CsvFields(const std::string& line, char separator) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The demo device's serial, as the archive lists it.
std::string DemoSerial(const QTemporaryDir& dir) {
    const CliRun devices = RunCli({"archive", "devices", "--format", "json"}, dir.path());
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(devices.out)).array();
    return list.isEmpty() ? std::string() : list[0].toObject()["serial"].toString().toStdString();
}

TEST(CliArchiveEndToEnd, DeleteSaysWhatItWouldDoAndDeletesOnlyWithYesIntoTheLog) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    const std::string serial = DemoSerial(dir);
    ASSERT_FALSE(serial.empty());
    const QString device = QString::fromStdString(serial);

    const CliRun asked = RunCli({"archive", "delete", "--device", device}, dir.path());
    EXPECT_EQ(asked.exitCode, 25) << asked.out << asked.err;
    EXPECT_NE(asked.out.find("the records of the device " + serial), std::string::npos)
        << asked.out;
    EXPECT_NE(asked.out.find("removes 50 records"), std::string::npos) << asked.out;
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    EXPECT_EQ(RecordsJson(dir).size(), 50);

    // Nothing taken before the demo's first test: nothing to delete, and done.
    const CliRun none =
        RunCli({"archive", "delete", "--before", "2000-01-01", "--yes"}, dir.path());
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("nothing was deleted"), std::string::npos) << none.out;

    const CliRun deleted = RunCli({"archive", "delete", "--device", device, "--yes"}, dir.path());
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_NE(deleted.out.find("Deleted 50 records"), std::string::npos) << deleted.out;
    EXPECT_EQ(RecordsJson(dir).size(), 0);

    ArchiveError error;
    auto archive = Archive::Open(ArchiveFile(dir).toStdString(), error);
    ASSERT_TRUE(archive) << error.Detail;
    const auto log = ArchiveLog(*archive, error);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Action, "delete device records");
    EXPECT_EQ(log[0].Serial, serial);
    EXPECT_EQ(log[0].RecordsDeleted, 50);
    // Who and when: this user on this PC, just now.
    const ArchiveOrigin now = CurrentOrigin();
    EXPECT_EQ(log[0].UserAccount, now.UserAccount);
    EXPECT_EQ(log[0].PcName, now.PcName);
    EXPECT_LE(log[0].AtMs, now.AtMs);
    EXPECT_GT(log[0].AtMs, now.AtMs - 60'000);
}

TEST(CliArchiveEndToEnd, DeleteKeepsRecordsAnArchiveServerCannotBeAskedAboutUnlessIncluded) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    // Nothing listens on port 1 of this machine.
    const QString server = QStringLiteral("postgresql://fleet@127.0.0.1:1/breath");
    const QStringList before = {"archive", "delete", "--before", "2099-01-01"};

    const CliRun asked = RunCli(QStringList{"--archive", server} + before, dir.path());
    EXPECT_EQ(asked.exitCode, 25);
    EXPECT_NE(asked.out.find("50 of them are not on the archive server 127.0.0.1:1/breath"),
              std::string::npos)
        << asked.out;

    const CliRun refused =
        RunCli(QStringList{"--archive", server} + before + QStringList{"--yes"}, dir.path());
    EXPECT_EQ(refused.exitCode, 25) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("Nothing was deleted"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("127.0.0.1:1"), std::string::npos) << refused.err;
    EXPECT_EQ(RecordsJson(dir).size(), 50);

    // The server the settings name counts as well.
    const QString settings = dir.filePath("BrevRec/settings.ini");
    std::string content = QFile::exists(settings) ? ReadAll(settings) : std::string();
    WriteAll(settings,
             content + "[ArchiveServer]\r\nAddress=" + server.toStdString() + "\r\n[END]\r\n");
    const CliRun fromSettings = RunCli(before + QStringList{"--yes"}, dir.path());
    EXPECT_EQ(fromSettings.exitCode, 25) << fromSettings.out << fromSettings.err;
    EXPECT_EQ(RecordsJson(dir).size(), 50);

    const CliRun included = RunCli(before + QStringList{"--yes", "--include-unsent"}, dir.path());
    EXPECT_EQ(included.exitCode, 0) << included.out << included.err;
    EXPECT_EQ(RecordsJson(dir).size(), 0);
}

TEST(CliArchiveEndToEnd, DeleteNeedsExactlyOneScopeAndItsOptionsBelongToIt) {
    QTemporaryDir dir;
    const QStringList wrong[] = {
        {"archive", "delete"},
        {"archive", "delete", "--before", "2024-02-30"},
        {"archive", "delete", "--before", "2024-02-01", "--device", "K1"},
        {"archive", "delete", "--device", "K1", "--device", "K2"},
        {"archive", "delete", "--device", "K1", "--alcohol", "yes"},
        {"archive", "delete", "--device", "K1", "spare"},
        {"archive", "records", "--yes"},
        {"archive", "records", "--before", "2024-02-01"},
    };
    for (const QStringList& args : wrong) {
        const CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString() << "\n" << run.err;
        EXPECT_NE(run.err.find("Usage: brevalon-cli"), std::string::npos);
    }
    EXPECT_FALSE(QFile::exists(ArchiveFile(dir)));
}

}  // namespace

TEST(CliArchiveEndToEnd, TwoDownloadsWithNewRecordsBetweenThemArchiveTheUnion) {
    QTemporaryDir dir;
    {
        Brevsim sim({"--records", "20", "--set", "11"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun run = RunCli(
            {"--port", sim.Port(), "--timeout", "20", "download", "-o", dir.filePath("first")},
            dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("20 new records, 0 already archived"), std::string::npos) << run.err;
    }
    {
        // The same device three tests later.
        Brevsim sim({"--records", "23", "--set", "11"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun run = RunCli(
            {"--port", sim.Port(), "--timeout", "20", "download", "-o", dir.filePath("second")},
            dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("3 new records, 20 already archived"), std::string::npos) << run.err;
    }
    const QJsonArray records = RecordsJson(dir);
    ASSERT_EQ(records.size(), 23);
    std::set<int> counters;
    for (const auto& value : records) {
        const QJsonObject record = value.toObject();
        counters.insert(record["counter"].toInt());
        EXPECT_EQ(record["source"].toString(), "download");
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$")
                        .match(record["date"].toString())
                        .hasMatch());
    }
    EXPECT_EQ(counters.size(), 23u);
    EXPECT_EQ(*counters.begin(), 1);
    EXPECT_EQ(*counters.rbegin(), 23);

    const CliRun devices = RunCli({"archive", "devices", "--format", "json"}, dir.path());
    ASSERT_EQ(devices.exitCode, 0) << devices.err;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(devices.out)).array();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject()["records"].toInt(), 23);
    // A filter that no record meets, and one on an unknown device, give no rows.
    EXPECT_EQ(RecordsJson(dir, {"--from", "2027-01-01"}).size(), 0);
    EXPECT_EQ(RecordsJson(dir, {"--device", "NO-SUCH-SERIAL"}).size(), 0);
}

TEST(CliArchiveEndToEnd, ADownloadCutOffIsArchivedWithTheRecordsThatArrived) {
    QTemporaryDir dir;
    {
        Brevsim sim({"--records", "40", "--set", "11", "--silent-after", "10"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun run =
            RunCli({"--port", sim.Port(), "--timeout", "20", "download", "-o", dir.filePath("cut")},
                   dir.path());
        EXPECT_EQ(run.exitCode, 14) << run.err;  // archiving changes no exit code
        EXPECT_NE(run.err.find("as an incomplete download: 10 new records"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(RecordsJson(dir).size(), 10);
    // The whole device later adds the thirty that did not arrive.
    Brevsim sim({"--records", "40", "--set", "11"});
    ASSERT_FALSE(sim.Port().isEmpty());
    const CliRun run =
        RunCli({"--port", sim.Port(), "--timeout", "20", "download", "-o", dir.filePath("whole")},
               dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("30 new records, 10 already archived"), std::string::npos) << run.err;
    EXPECT_EQ(RecordsJson(dir).size(), 40);
}

TEST(CliArchiveEndToEnd, NoArchiveLeavesNoArchiveBehind) {
    QTemporaryDir dir;
    const CliRun run =
        RunCli({"--demo", "download", "--no-archive", "-o", dir.filePath("demo")}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.csv")));
    EXPECT_FALSE(QFile::exists(ArchiveFile(dir)));
    EXPECT_EQ(run.err.find("Archived"), std::string::npos) << run.err;
}

TEST(CliArchiveEndToEnd, VerifySaysMatchForTheSavedFileAndNamesTheRowWithAChangedReading) {
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.csv");
    ASSERT_EQ(RunCli({"--demo", "download", "-o", file}, dir.path()).exitCode, 0);

    const CliRun same = RunCli({"archive", "verify", file}, dir.path());
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out.rfind("match: the download of ", 0), 0u) << same.out;

    // The reading of the fifth data row, changed to one no test gave.
    std::vector<std::string> lines = Lines(ReadAll(file));
    size_t marker = 0;
    while (marker < lines.size() && lines[marker] != "[Start to Write Datum Records]") ++marker;
    ASSERT_LT(marker + 6, lines.size());
    std::string& row = lines[marker + 1 + 5];  // the titles, then data rows 1 to 5
    std::vector<std::string> fields = CsvFields(row, ',');
    ASSERT_GE(fields.size(), 5u);
    fields[2] = "9.876 mg/l ";
    row.clear();
    for (const auto& field : fields) row += field + ",";
    row.pop_back();
    std::string changed;
    for (const auto& line : lines) changed += line + "\r\n";
    WriteAll(file, changed);

    const CliRun differs = RunCli({"archive", "verify", file}, dir.path());
    EXPECT_EQ(differs.exitCode, 16) << differs.err;
    const std::vector<std::string> answer = Lines(differs.out);
    ASSERT_EQ(answer.size(), 2u) << differs.out;
    EXPECT_EQ(answer[0].rfind("differs: the download of ", 0), 0u) << differs.out;
    EXPECT_EQ(answer[1].rfind("row 5: result differs (file: 9.876 mg/l, archive: ", 0), 0u)
        << differs.out;

    // A file that is no results file cannot be verified, with a code of its own.
    WriteAll(dir.filePath("notes.csv"), "shopping list\r\n");
    const CliRun refused = RunCli({"archive", "verify", dir.filePath("notes.csv")}, dir.path());
    EXPECT_EQ(refused.exitCode, 17) << refused.out << refused.err;
}

TEST(CliArchiveEndToEnd, AFileSavedInGermanVerifiesAndADeletedPositiveRowIsNamedByCounter) {
    // One device, downloaded on a PC set to English (its archive is checked)
    // and on one set to German (its results file is checked).
    QTemporaryDir english, german;
    {
        Brevsim sim({"--records", "20", "--set", "11"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun run = RunCli(
            {"--port", sim.Port(), "--timeout", "20", "download", "-o", english.filePath("en")},
            english.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    ASSERT_EQ(RunCli({"archive", "devices"}, german.path()).exitCode, 0);
    const QString settings = german.filePath("BrevRec/settings.ini");
    ASSERT_TRUE(QFile::exists(settings));
    WriteAll(settings, ReadAll(settings) + "[UserLanguage]\r\nLanguage=de\r\n");
    {
        Brevsim sim({"--records", "20", "--set", "11"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun run = RunCli(
            {"--port", sim.Port(), "--timeout", "20", "download", "-o", german.filePath("de")},
            german.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const QString file = german.filePath("de.csv");
    const std::string saved = ReadAll(file);
    ASSERT_NE(saved.find("Test ,"), std::string::npos) << saved;
    EXPECT_TRUE(saved.find("Aktiver Test") != std::string::npos ||
                saved.find("Schnelltest") != std::string::npos ||
                saved.find("Passiver Test") != std::string::npos)
        << saved;

    const CliRun match = RunCli({"archive", "verify", file}, english.path());
    EXPECT_EQ(match.exitCode, 0) << match.out << match.err;
    EXPECT_EQ(match.out.rfind("match: the download of ", 0), 0u) << match.out;
    EXPECT_NE(match.out.find("(20 records)"), std::string::npos) << match.out;

    // The first row that found alcohol (the word, or a reading above zero) goes.
    std::vector<std::string> lines = Lines(saved);
    size_t marker = 0;
    while (marker < lines.size() && lines[marker] != "[Start to Write Datum Records]") ++marker;
    std::string counter;
    for (size_t i = marker + 2; i < lines.size() && counter.empty(); ++i) {
        const std::vector<std::string> fields = CsvFields(lines[i], ',');
        if (fields.size() < 3) continue;
        const std::string result = fields[2];
        const bool word = result.rfind("Alkohol", 0) == 0;
        const bool reading = !result.empty() && result[0] >= '0' && result[0] <= '9' &&
                             result.find_first_of("123456789") < result.find(' ');
        if (!word && !reading) continue;
        counter = fields[0];
        while (!counter.empty() && counter.back() == ' ') counter.pop_back();
        lines.erase(lines.begin() + static_cast<long>(i));
    }
    ASSERT_FALSE(counter.empty()) << saved;
    std::string tampered;
    for (const auto& line : lines) tampered += line + "\r\n";
    WriteAll(file, tampered);
    const CliRun incomplete = RunCli({"archive", "verify", file}, english.path());
    EXPECT_EQ(incomplete.exitCode, 22) << incomplete.out << incomplete.err;
    EXPECT_EQ(incomplete.out.rfind("incomplete: the download of ", 0), 0u) << incomplete.out;
    EXPECT_NE(incomplete.out.find("\nmissing counters: " + counter + "\n"), std::string::npos)
        << incomplete.out;
}

TEST(CliArchiveEndToEnd, ImportingAFolderTwiceSkipsItsFilesTheSecondTime) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("files");
    const QString folder = dir.filePath("files");
    ASSERT_EQ(
        RunCli({"--demo", "download", "--no-archive", "-o", folder + "/one"}, dir.path()).exitCode,
        0);
    WriteAll(folder + "/notes.txt", "not results\r\n");

    const CliRun first = RunCli({"archive", "import", folder}, dir.path());
    EXPECT_EQ(first.exitCode, 19) << first.err;  // notes.txt was refused
    EXPECT_NE(first.err.find("Importing file 1 of 2"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("notes.txt"), std::string::npos) << first.err;
    EXPECT_EQ(first.out,
              "2 files: 50 new records, 0 duplicates, 0 files already imported, 1 refused\n");

    std::remove((folder + "/notes.txt").toStdString().c_str());
    const CliRun second = RunCli({"archive", "import", folder}, dir.path());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out,
              "1 files: 0 new records, 0 duplicates, 1 files already imported, 0 refused\n");
    EXPECT_EQ(RecordsJson(dir).size(), 50);
}

TEST(CliArchiveEndToEnd, AnArchiveThatIsNoDatabaseIsReportedAndTheDownloadIsStillSaved) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("BrevRec");
    const std::string notDatabase = "these are someone's notes, not a database\n";
    WriteAll(ArchiveFile(dir), notDatabase);

    const CliRun run = RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.csv")));
    EXPECT_NE(run.err.find("is not an archive database"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("archive.sqlite"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(ArchiveFile(dir)), notDatabase);

    const CliRun records = RunCli({"archive", "records"}, dir.path());
    EXPECT_EQ(records.exitCode, 15);
    EXPECT_NE(records.err.find("is not an archive database"), std::string::npos) << records.err;
}

TEST(CliArchiveEndToEnd, TheExportedTableReadsBackWithItsColumnsIsoDatesAndNumbers) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    struct Style {
        QStringList options;
        char separator;
        char decimal;
        const char* locale = "C";
    };
    for (const Style& style :
         {Style{{}, ',', '.'}, Style{{"--separator", ";", "--decimal", ","}, ';', ','},
          Style{{"--separator", "tab"}, '\t', '.'}, Style{{"--separator", "semicolon"}, ';', '.'},
          Style{{"--separator", "locale"}, ';', ',', "de_DE.UTF-8"},
          Style{{"--separator", "locale"}, ',', '.', "en_US.UTF-8"}}) {
        SCOPED_TRACE(style.options.join(' ').toStdString() + " in " + style.locale);
        const QString out = dir.filePath("export.csv");
        QFile::remove(out);
        const ScopedEnvironment locale("LC_ALL", style.locale);
        const CliRun run =
            RunCli(QStringList{"archive", "export", "-o", out} + style.options, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = Lines(ReadAll(out));
        ASSERT_EQ(lines.size(), 51u);
        const std::vector<std::string> titles = CsvFields(lines[0], style.separator);
        ASSERT_EQ(titles,
                  (std::vector<std::string>{"serial", "model", "counter", "date", "time", "mode",
                                            "result", "reading", "unit", "raw_reading",
                                            "shown_result", "free_text", "source"}));
        int numbers = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto f = CsvFields(lines[i], style.separator);
            ASSERT_EQ(f.size(), titles.size()) << lines[i];
            EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$")
                            .match(QString::fromStdString(f[3]))
                            .hasMatch())
                << f[3];
            EXPECT_TRUE(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}$")
                            .match(QString::fromStdString(f[4]))
                            .hasMatch())
                << f[4];
            EXPECT_TRUE(f[6] == "alcohol" || f[6] == "trace" || f[6] == "none") << f[6];
            EXPECT_TRUE(QRegularExpression("^\\d+$").match(QString::fromStdString(f[9])).hasMatch())
                << "a download keeps its raw reading: " << f[9];
            if (f[7].empty()) continue;
            // The number as the shown result holds it, with the chosen decimal mark.
            std::string number = f[7];
            const char other = style.decimal == '.' ? ',' : '.';
            EXPECT_EQ(number.find(other), std::string::npos) << number;
            std::replace(number.begin(), number.end(), style.decimal, '.');
            EXPECT_EQ(f[10].rfind(number + " " + f[8], 0), 0u) << f[10];
            bool ok = false;
            QString::fromStdString(number).toDouble(&ok);
            EXPECT_TRUE(ok) << number;
            ++numbers;
        }
        EXPECT_GT(numbers, 0);
    }
    // An existing export is kept unless --force says otherwise.
    const CliRun again =
        RunCli({"archive", "export", "-o", dir.filePath("export.csv")}, dir.path());
    EXPECT_EQ(again.exitCode, 5) << again.err;
}

TEST(CliArchiveEndToEnd, TheResultFilterListsExactlyTheTracesAndTheAlcoholSwitchMapsOntoIt) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    // Every record with its result; the demo device holds readings of each kind.
    std::map<int, std::string> resultOf;
    for (const auto& value : RecordsJson(dir)) {
        const QJsonObject record = value.toObject();
        const std::string result = record["result"].toString().toStdString();
        const int raw = record["raw_reading"].toInt(-1);
        ASSERT_GE(raw, 0) << "a download keeps its raw reading";
        // A raw reading above zero is never "none"; a trace always has one.
        EXPECT_EQ(raw > 0, result != "none") << record["counter"].toInt() << " " << result;
        if (result == "trace") {
            EXPECT_TRUE(record["shown_result"].toString().startsWith("0") ||
                        record["shown_result"].toString() == "No Alcohol")
                << record["shown_result"].toString().toStdString();
        }
        resultOf[record["counter"].toInt()] = result;
    }
    const auto counters = [&](const std::set<std::string>& results) {
        std::set<int> out;
        for (const auto& [counter, result] : resultOf)
            if (results.count(result)) out.insert(counter);
        return out;
    };
    const auto listed = [&](const QStringList& filters) {
        std::set<int> out;
        for (const auto& value : RecordsJson(dir, filters))
            out.insert(value.toObject()["counter"].toInt());
        return out;
    };
    ASSERT_FALSE(counters({"trace"}).empty()) << "the demo device holds no trace";
    ASSERT_FALSE(counters({"alcohol"}).empty());
    ASSERT_FALSE(counters({"none"}).empty());
    EXPECT_EQ(listed({"--result", "trace"}), counters({"trace"}));
    EXPECT_EQ(listed({"--result", "alcohol,trace"}), counters({"alcohol", "trace"}));
    EXPECT_EQ(listed({"--result", "none", "--result", "trace"}), counters({"none", "trace"}));
    EXPECT_EQ(listed({"--alcohol", "yes"}), counters({"alcohol"}));
    EXPECT_EQ(listed({"--alcohol", "no"}), counters({"none", "trace"}));
    EXPECT_EQ(listed({"--alcohol", "no", "--result", "trace,alcohol"}), counters({"trace"}));

    // The table names the result beside what was shown.
    const CliRun table = RunCli({"archive", "records", "--result", "trace"}, dir.path());
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("Result  Raw reading"), std::string::npos) << table.out;

    for (const QStringList& wrong : {QStringList{"--result", "traces"}, QStringList{"--result", ""},
                                     QStringList{"--alcohol", "yes", "--result", "trace"}}) {
        const CliRun run = RunCli(QStringList{"archive", "records"} + wrong, dir.path());
        EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
    }
    const CliRun help = RunCli({"archive", "--help"}, dir.path());
    EXPECT_NE(help.out.find("--result alcohol|trace|none"), std::string::npos) << help.out;
}

TEST(CliArchiveEndToEnd, TheDeviceListShowsTheStoredCurrentFirmwareOfEachModelAndTheVerdict) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    const auto devicesJson = [&] {
        const CliRun run = RunCli({"archive", "devices", "--format", "json"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
        EXPECT_EQ(list.size(), 1) << run.out;
        return list.isEmpty() ? QJsonObject() : list[0].toObject();
    };

    // The store holds no firmware for the demo's KOVAN yet: nothing to compare with.
    const QJsonObject none = devicesJson();
    EXPECT_EQ(none["model"].toString(), "KOVAN");
    EXPECT_TRUE(none["current_firmware"].isNull());
    EXPECT_EQ(none["firmware_status"].toString(), "unknown");

    // The demo KOVAN firmware filed in the store, as a fetch would: the device
    // runs 2.01.005, so an update is available.
    const QString store = dir.filePath("BrevRec/SUGdefaultscf_KOVAN.txt");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(BREV_BIN_DIR "/demo/firmware/SUGdefaultscf_KOVAN.txt"), store));
    const QJsonObject older = devicesJson();
    EXPECT_EQ(older["current_firmware"].toString(), "2.01.006");
    EXPECT_EQ(older["firmware_status"].toString(), "update available");

    // A stored KOVAN firmware of the device's own version is the current one.
    QFile::remove(store);
    WriteAll(store,
             "Model:Q7303\r\nFirmware Version:2.01.005\r\nMinimum Hardware:1.000\r\nNote:\r\n"
             "Code Sum:0000000A\r\nFile Sum:00000172\r\nBrevalon firmware code file\r\n"
             "MCU:STM32\r\n@08003000\r\n5B 5C 5D 5E\r\nq\r\n");
    const CliRun csv = RunCli({"archive", "devices", "--format", "csv"}, dir.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2u) << csv.out;
    const std::vector<std::string> titles = CsvFields(lines[0], ',');
    const std::vector<std::string> device = CsvFields(lines[1], ',');
    ASSERT_EQ(device.size(), titles.size());
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(titles.end() - 2, titles.end()),
              (std::vector<std::string>{"current_firmware", "firmware_status"}));
    EXPECT_EQ(std::vector<std::string>(device.end() - 2, device.end()),
              (std::vector<std::string>{"2.01.005", "current"}));
    EXPECT_EQ(titles[0], "serial");  // the columns before them stay where they were
}

TEST(CliArchiveEndToEnd, TheResultsFileExportOfOneDeviceVerifiesAgainstTheArchive) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo.csv")}, dir.path()).exitCode,
              0);
    const QString out = dir.filePath("from-archive.csv");
    const CliRun run = RunCli({"archive", "export", "--format", "text", "-o", out}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The same records, and the same rows, as the file the download saved.
    EXPECT_EQ(Lines(ReadAll(out)).size(), Lines(ReadAll(dir.filePath("demo.csv"))).size());
    const CliRun verified = RunCli({"archive", "verify", out}, dir.path());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_EQ(verified.out.rfind("match: the download of ", 0), 0u) << verified.out;

    // A device the archive does not hold leaves nothing to write.
    const CliRun none = RunCli(
        {"archive", "export", "--format", "text", "--device", "NO-SUCH", "-o", dir.filePath("x")},
        dir.path());
    EXPECT_EQ(none.exitCode, 5) << none.err;
    EXPECT_NE(none.err.find("one device"), std::string::npos) << none.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
    // The other listings have no results file format.
    EXPECT_EQ(RunCli({"archive", "records", "--format", "text"}, dir.path()).exitCode, 2);
}

TEST(CliArchiveEndToEnd, AnArchiveServerThatCannotBeReachedIsReportedButTheDownloadSucceeds) {
    QTemporaryDir dir;
    // Nothing listens on port 1 of this machine.
    const QString server =
        QStringLiteral("postgresql://fleet@127.0.0.1:1/breath?connect_timeout=5");
    const CliRun run =
        RunCli({"--archive", server, "--demo", "download", "-o", dir.filePath("demo")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.csv")));
    EXPECT_NE(run.err.find("50 new records"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("127.0.0.1:1"), std::string::npos) << run.err;
    EXPECT_EQ(RecordsJson(dir).size(), 50);  // the local archive keeps everything

    const CliRun sync = RunCli({"--archive", server, "archive", "sync"}, dir.path());
    EXPECT_EQ(sync.exitCode, 18) << sync.out << sync.err;
    EXPECT_NE(sync.err.find("127.0.0.1:1"), std::string::npos) << sync.err;

    // A password in the address is refused before anything is sent.
    const CliRun password =
        RunCli({"--archive", "postgresql://fleet:secret@127.0.0.1:1/breath", "archive", "sync"},
               dir.path());
    EXPECT_EQ(password.exitCode, 18);
    EXPECT_NE(password.err.find("password"), std::string::npos) << password.err;
    EXPECT_EQ(password.err.find("secret"), std::string::npos) << password.err;
    EXPECT_NE(password.err.find("fleet:***@127.0.0.1:1/breath"), std::string::npos) << password.err;

    // sync needs a server to send to.
    EXPECT_EQ(RunCli({"archive", "sync"}, dir.path()).exitCode, 2);
}

TEST(CliArchiveEndToEnd, TwoPcsSendingToOneServerGiveItTheUnionOnce) {
    static PostgresServer server;
    static const bool started = server.Start();
    (void)started;
    BREV_NEED_POSTGRES(server);
    QTemporaryDir dir;
    // The password from a password file, as a user keeps it (":" and "\\" escaped).
    const std::string passwords = dir.filePath("pgpass").toStdString();
    std::string password;
    for (char c : server.Password()) {
        if (c == ':' || c == '\\') password += '\\';
        password += c;
    }
    WriteAll(QString::fromStdString(passwords), server.Host() + ":" +
                                                    std::to_string(server.Port()) +
                                                    ":*:" + server.User() + ":" + password + "\n");
    ::chmod(passwords.c_str(), 0600);
    ScopedEnvironment passwordFile("PGPASSFILE", passwords.c_str());
    ASSERT_TRUE(
        server.Sql("DROP DATABASE IF EXISTS cli_fleet WITH (FORCE);\nCREATE DATABASE "
                   "cli_fleet OWNER " +
                   server.User() + ";\n"));
    const QString url =
        QString::fromStdString("postgresql://" + server.User() + "@" + server.Host() + ":" +
                               std::to_string(server.Port()) + "/cli_fleet");
    QDir(dir.path()).mkdir("pc1");
    QDir(dir.path()).mkdir("pc2");
    const QString pc1 = dir.filePath("pc1"), pc2 = dir.filePath("pc2");

    // The first PC downloads while the server is named, the second without it
    // and sends later.
    const CliRun first = RunCli({"--archive", url, "--demo", "download", "-o", pc1 + "/demo"}, pc1);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("1 downloads, 50 new records"), std::string::npos) << first.err;
    {
        Brevsim sim({"--records", "20", "--set", "11"});
        ASSERT_FALSE(sim.Port().isEmpty());
        const CliRun second = RunCli(
            {"--port", sim.Port(), "--timeout", "20", "download", "-o", pc2 + "/kovan"}, pc2);
        ASSERT_EQ(second.exitCode, 0) << second.err;
    }
    const CliRun sync = RunCli({"--archive", url, "archive", "sync"}, pc2);
    EXPECT_EQ(sync.exitCode, 0) << sync.err;
    EXPECT_NE(sync.out.find("1 downloads, 20 new records"), std::string::npos) << sync.out;
    // Sending again sends nothing twice.
    EXPECT_EQ(RunCli({"--archive", url, "archive", "sync"}, pc1).exitCode, 0);
    EXPECT_EQ(RunCli({"--archive", url, "archive", "sync"}, pc2).exitCode, 0);

    std::string count;
    ASSERT_TRUE(server.Sql("SELECT count(*) FROM records;", &count, "cli_fleet"));
    EXPECT_EQ(count.substr(0, count.find_first_of("\r\n")), "70");

    // A third PC imports the first PC's results file with a test that found
    // nothing changed to alcohol: the server keeps both versions, and sync
    // names the record and ends with a status of its own.
    const QStringList saved = QDir(pc1).entryList({"demo*"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    std::vector<std::string> lines = Lines(ReadAll(pc1 + "/" + saved[0]));
    size_t row = 0;
    while (row < lines.size() && lines[row] != "[Start to Write Datum Records]") ++row;
    int changedCounter = 0;
    for (row += 2; row < lines.size(); ++row) {
        std::vector<std::string> fields = CsvFields(lines[row], ',');
        if (fields.size() < 5 || fields[2].rfind("0.000", 0) != 0) continue;
        changedCounter = std::atoi(fields[0].c_str());
        fields[2] = "0.950 mg/l ";
        lines[row].clear();
        for (const auto& field : fields) lines[row] += field + ",";
        lines[row].pop_back();
        break;
    }
    ASSERT_GT(changedCounter, 0);
    std::string changed;
    for (const auto& line : lines) changed += line + "\r\n";
    QDir(dir.path()).mkdir("pc3");
    const QString pc3 = dir.filePath("pc3");
    WriteAll(pc3 + "/" + saved[0], changed);
    ASSERT_EQ(RunCli({"archive", "import", pc3 + "/" + saved[0]}, pc3).exitCode, 0);
    const CliRun conflict = RunCli({"--archive", url, "archive", "sync"}, pc3);
    EXPECT_EQ(conflict.exitCode, 26) << conflict.out << conflict.err;
    EXPECT_NE(conflict.err.find("1 records arrived with other values"), std::string::npos)
        << conflict.err;
    EXPECT_NE(conflict.err.find("kept on the server:\n  device "), std::string::npos)
        << conflict.err;
    EXPECT_NE(conflict.err.find("counter " + std::to_string(changedCounter) + ","),
              std::string::npos)
        << conflict.err;
    ASSERT_TRUE(server.Sql("SELECT count(*) FROM records;", &count, "cli_fleet"));
    EXPECT_EQ(count.substr(0, count.find_first_of("\r\n")), "70");

    // The records one PC archived, in its own archive and on the server.
    const CliRun mine = RunCli(
        {"archive", "records", "--pc",
         QString::fromStdString(QSysInfo::machineHostName().toStdString()), "--format", "json"},
        pc3);
    EXPECT_EQ(mine.exitCode, 0) << mine.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(mine.out)).array().size(), 50)
        << mine.out.substr(0, 300);
    const CliRun nobody = RunCli(
        {"--archive", url, "archive", "records", "--pc", "NO-SUCH-PC", "--format", "json"}, pc3);
    EXPECT_EQ(nobody.exitCode, 0) << nobody.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(nobody.out)).array().size(), 0);

    // The first PC's file still matches its download, and verify with the
    // server names the other version.
    const CliRun verified =
        RunCli({"--archive", url, "archive", "verify", pc1 + "/" + saved[0]}, pc1);
    EXPECT_EQ(verified.exitCode, 26) << verified.out << verified.err;
    EXPECT_EQ(verified.out.rfind("match: ", 0), 0u) << verified.out;
    EXPECT_NE(verified.out.find("other versions of 1 records"), std::string::npos) << verified.out;
    EXPECT_EQ(RunCli({"archive", "verify", pc1 + "/" + saved[0]}, pc1).exitCode, 0);
    // A server that cannot be asked is no match with it.
    const CliRun unasked = RunCli({"--archive", "postgresql://nobody@127.0.0.1:1/x", "archive",
                                   "verify", pc1 + "/" + saved[0]},
                                  pc1);
    EXPECT_EQ(unasked.exitCode, 15) << unasked.out << unasked.err;
    EXPECT_EQ(unasked.out.rfind("match: ", 0), 0u) << unasked.out;

    // Retention on the server itself, by its owner: said first, done with --yes.
    const CliRun asked = RunCli(
        {"--archive", url, "archive", "delete", "--before", "2100-01-01", "--on-server"}, pc1);
    EXPECT_EQ(asked.exitCode, 25) << asked.err;
    EXPECT_NE(asked.out.find("would be deleted"), std::string::npos) << asked.out;
    ASSERT_TRUE(server.Sql("SELECT count(*) FROM records;", &count, "cli_fleet"));
    EXPECT_EQ(count.substr(0, count.find_first_of("\r\n")), "70");
    const CliRun done = RunCli(
        {"--archive", url, "archive", "delete", "--before", "2100-01-01", "--on-server", "--yes"},
        pc1);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.out.find(": 70 records taken before 2100-01-01"), std::string::npos) << done.out;
    ASSERT_TRUE(server.Sql("SELECT count(*) FROM records;", &count, "cli_fleet"));
    EXPECT_EQ(count.substr(0, count.find_first_of("\r\n")), "0");
    // The local archives keep theirs.
    EXPECT_EQ(RunCli({"archive", "verify", pc1 + "/" + saved[0]}, pc1).exitCode, 0);
    EXPECT_EQ(RunCli({"archive", "delete", "--device", "X", "--on-server"}, pc1).exitCode, 2);
}

TEST(CliArchiveEndToEnd, TheOwnerSetsUpTheServerOnceAndASenderSyncsWhileAReaderIsRefused) {
    static PostgresServer server;
    static const bool started = server.Start();
    (void)started;
    BREV_NEED_POSTGRES(server);
    QTemporaryDir dir;
    // The owner's password, and one for every PC's login.
    const std::string passwords = dir.filePath("pgpass").toStdString();
    std::string password;
    for (char c : server.Password()) {
        if (c == ':' || c == '\\') password += '\\';
        password += c;
    }
    const std::string place = server.Host() + ":" + std::to_string(server.Port()) + ":*:";
    WriteAll(QString::fromStdString(passwords),
             place + server.User() + ":" + password + "\n" + place + "*:pc-secret\n");
    ::chmod(passwords.c_str(), 0600);
    ScopedEnvironment passwordFile("PGPASSFILE", passwords.c_str());
    ASSERT_TRUE(server.Sql("ALTER ROLE " + server.User() +
                           " CREATEROLE;\nDROP DATABASE IF EXISTS roles_fleet WITH (FORCE);\n"
                           "CREATE DATABASE roles_fleet OWNER " +
                           server.User() + ";\n"))
        << server.Error();
    const auto url = [&](const std::string& login) {
        return QString::fromStdString("postgresql://" + login + "@" + server.Host() + ":" +
                                      std::to_string(server.Port()) + "/roles_fleet");
    };

    const CliRun setUp =
        RunCli({"--archive", url(server.User()), "archive", "setup-server"}, dir.path());
    ASSERT_EQ(setUp.exitCode, 0) << setUp.out << setUp.err;
    EXPECT_NE(setUp.out.find("Made the archive's layout"), std::string::npos) << setUp.out;
    EXPECT_NE(setUp.out.find("\n  CREATE ROLE pc_depot1 LOGIN PASSWORD"), std::string::npos)
        << setUp.out;
    const CliRun again =
        RunCli({"--archive", url(server.User()), "archive", "setup-server"}, dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("at version 1 already"), std::string::npos) << again.out;
    // The lines the owner is told to type.
    ASSERT_TRUE(
        server.Sql("CREATE ROLE pc_e2e LOGIN PASSWORD 'pc-secret' IN ROLE brevalon_sender;\n"
                   "CREATE ROLE auditor_e2e LOGIN PASSWORD 'pc-secret' IN ROLE brevalon_reader;\n"))
        << server.Error();

    QDir(dir.path()).mkdir("depot");
    QDir(dir.path()).mkdir("audit");
    const QString depot = dir.filePath("depot"), audit = dir.filePath("audit");
    ASSERT_EQ(RunCli({"--demo", "download", "-o", depot + "/demo"}, depot).exitCode, 0);
    ASSERT_EQ(RunCli({"--demo", "download", "-o", audit + "/demo"}, audit).exitCode, 0);
    const CliRun sent = RunCli({"--archive", url("pc_e2e"), "archive", "sync"}, depot);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_NE(sent.out.find("1 downloads, 50 new records"), std::string::npos) << sent.out;
    const CliRun refused = RunCli({"--archive", url("auditor_e2e"), "archive", "sync"}, audit);
    EXPECT_EQ(refused.exitCode, 18);
    EXPECT_NE(refused.err.find("auditor_e2e may not send"), std::string::npos) << refused.err;

    // setup-server is the server's, and needs one.
    EXPECT_EQ(RunCli({"archive", "setup-server"}, dir.path()).exitCode, 2);
}
