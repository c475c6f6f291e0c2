// brevalon-cli's archive when something is wrong, as a user meets it: a file
// with unreadable rows is imported whole or not at all, device texts cannot act
// on the terminal, and an archive held by another program is waited for.

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RunCli.h"

namespace {

// The archive file that the CLI keeps under the test's data folder. The held-archive test expects
// exactly this path in the CLI's wait message, so both sides must name the same file.
QString ArchiveFile(const QTemporaryDir& data) {
    return data.filePath(QStringLiteral("BrevRec/archive.sqlite"));
}

// Reads in binary mode so CR LF line ends reach FileLines untouched. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode and truncation make the file hold exactly these bytes, with no newline translation
// and nothing left over from an earlier, longer content.
void WriteAll(const QString& path, const std::string& content) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
}

// The lines of a results file (CR LF ends).
std::vector<std::string> FileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        // Only one trailing CR is dropped, so lines compare equal to plain text such as the record
        // marker. A line without a CR is kept as it is.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string bytes;
    // Every line gets CR LF, the last one included, so a file read with FileLines and joined again
    // ends with a line break even if the source did not.
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A statement on the archive as another program would run it.
void OnArchive(const QTemporaryDir& data, const QString& sql, const QByteArray& value = {}) {
    // A fresh connection name per call keeps this connection apart from any other in the process.
    // The inner scope destroys the query and database handles before removeDatabase, which Qt
    // expects of a connection being removed.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(ArchiveFile(data));
        // An ASSERT here returns from OnArchive only; the calling test goes on.
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare(sql);
        // Only a null value means "no parameter". An empty but non-null QByteArray is still bound.
        if (!value.isNull()) q.addBindValue(value);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(CliArchiveSafeguardsEndToEnd, AFileWithAnUnreadableRowIsRefusedWholeAndTakenOnceMended) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("files");
    const QString folder = dir.filePath("files");
    // With --no-archive the download writes one.csv but leaves the archive empty, so the later
    // import is the first to store these records.
    ASSERT_EQ(
        RunCli({"--demo", "download", "--no-archive", "-o", folder + "/one"}, dir.path()).exitCode,
        0);
    // The same records from a second device, whose 20th data row has lost its counter.
    std::vector<std::string> lines = FileLines(ReadAll(folder + "/one.csv"));
    // Index of the record marker. The line after it is the column-title line, and data rows
    // follow.
    size_t marker = 0;
    while (marker < lines.size() && lines[marker] != "[Start to Write Datum Records]") ++marker;
    // The 20th data row sits at marker + 1 + 20. For example, a marker at index 10 puts the titles
    // at 11 and the 20th row at 31, so the file must have more lines than that.
    ASSERT_LT(marker + 21, lines.size());
    for (auto& line : lines)
        if (line.rfind("[Serial NO.]=", 0) == 0) line = "[Serial NO.]=SECOND";
    // The mended text is taken here, before the row is broken, and is written back later to show
    // the same file is then accepted.
    const std::string whole = Joined(lines);
    std::string& row = lines[marker + 1 + 20];
    // The text before the first space (the counter) becomes "?", and everything from the space on
    // is kept.
    row = "?" + row.substr(row.find(' '));
    WriteAll(folder + "/two.csv", Joined(lines));
    const std::string brokenLine = std::to_string(marker + 1 + 20 + 1);

    // Importing the folder takes both files. one.csv gives the 50 new records and two.csv is the
    // single refusal, and exit code 19 stands for that refusal.
    const CliRun first = RunCli({"archive", "import", folder}, dir.path());
    EXPECT_EQ(first.exitCode, 19) << first.err;
    EXPECT_EQ(first.out,
              "2 files: 50 new records, 0 duplicates, 0 files already imported, 1 refused\n");
    EXPECT_NE(first.err.find((folder + "/two.csv").toStdString() + ", line " + brokenLine +
                             ": the counter cannot be read (\"?\")"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("nothing of this file was stored"), std::string::npos) << first.err;
    const CliRun devices = RunCli({"archive", "devices", "--format", "csv"}, dir.path());
    // No device called SECOND appears, which shows that no part of the refused file, not even its
    // device, was stored.
    EXPECT_EQ(devices.out.find("SECOND"), std::string::npos) << devices.out;

    WriteAll(folder + "/two.csv", whole);
    // Because the serial differs from one.csv's device, all 50 records count as new rather than as
    // duplicates.
    const CliRun mended = RunCli({"archive", "import", folder + "/two.csv"}, dir.path());
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_EQ(mended.out,
              "1 files: 50 new records, 0 duplicates, 0 files already imported, 0 refused\n");
}

TEST(CliArchiveSafeguardsEndToEnd, ASerialWithAnEscapeSequenceAndALineFeedShowsEscaped) {
    QTemporaryDir dir;
    // This download does archive its records, so the devices table has a row to tamper with.
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    const QByteArray serial("K\x1b[2J\nZ");
    // With no WHERE clause, every device row gets the serial that holds an ESC-based terminal
    // sequence and a line feed.
    OnArchive(dir, "UPDATE devices SET serial = ?", serial);

    for (const char* command : {"devices", "records"}) {
        SCOPED_TRACE(command);
        const CliRun run = RunCli({"archive", command}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // No raw ESC byte may reach the output. The table shows control bytes as \x escapes, so
        // ESC appears as \x1b and LF as \x0a.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("K\\x1b[2J\\x0aZ"), std::string::npos) << run.out;
    }
    // To a pipe or a file the table keeps the bytes the device gave.
    const CliRun csv = RunCli({"archive", "records", "--format", "csv"}, dir.path());
    // The CSV output holds the raw bytes, line feed included, inside the quotes.
    EXPECT_NE(csv.out.find("\"" + serial.toStdString() + "\""), std::string::npos) << csv.out;
}

TEST(CliArchiveSafeguardsEndToEnd, AnArchiveHeldByAnotherProgramIsWaitedForWithAMessage) {
    QTemporaryDir dir;
    ASSERT_EQ(RunCli({"--demo", "download", "-o", dir.filePath("demo")}, dir.path()).exitCode, 0);
    ASSERT_EQ(
        RunCli({"--demo", "download", "--no-archive", "-o", dir.filePath("again")}, dir.path())
            .exitCode,
        0);
    std::string again = ReadAll(dir.filePath("again.csv"));
    // 13 is the length of "[Serial NO.]=", so the serial keeps its text with "HELD-" in front.
    // That makes these records new, and the import has to write.
    again.replace(again.find("[Serial NO.]="), 13, "[Serial NO.]=HELD-");
    WriteAll(dir.filePath("again.csv"), again);

    // The flag is set on both paths, so the loop below also ends if the other connection fails to
    // open or lock.
    std::atomic<bool> held{false};
    std::thread other([&] {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(ArchiveFile(dir));
            QSqlQuery q(db);
            // BEGIN IMMEDIATE takes SQLite's write lock at once. The UPDATE changes no value but
            // is a write inside that transaction.
            if (db.open() && q.exec("BEGIN IMMEDIATE") &&
                q.exec("UPDATE archive_schema SET version = version")) {
                held = true;
                // The lock is held for 1.5 s. The import started during that time has to wait for
                // it, and still ends with exit 0.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                q.exec("COMMIT");
            }
            held = true;
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const CliRun run = RunCli({"archive", "import", dir.filePath("again.csv")}, dir.path());
    // Joining after the run ensures the other connection is closed and removed before the
    // temporary folder goes away.
    other.join();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Waiting for the archive " + ArchiveFile(dir).toStdString() +
                           ": it is held by another program"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out,
              "1 files: 50 new records, 0 duplicates, 0 files already imported, 0 refused\n");
}

}  // namespace
