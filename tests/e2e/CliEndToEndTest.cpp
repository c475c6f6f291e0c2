// brevalon-cli as a user runs it: against brevsim on a pseudo-terminal and
// against its built-in virtual breathalyser.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Brevsim.h"
#include "e2e/RunCli.h"
#include "sim/SimRecords.h"

namespace {

// The grid lines of a results file: every line after the marker, titles first.
std::vector<std::string> GridLines(const std::string& path) {
    // Read in binary mode so the CR can be stripped explicitly. A missing file, or one without the
    // marker, gives no lines.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    bool inGrid = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inGrid) lines.push_back(line);
        // The flag is set after the push, so the marker line itself is left out and the title line
        // comes first.
        if (line == "[Start to Write Datum Records]") inGrid = true;
    }
    return lines;
}

std::string TwoDigits(int v) {
    // Pads one digit with a zero: 7 gives "07" and 12 stays "12".
    return (v < 10 ? "0" : "") + std::to_string(v);
}

TEST(CliEndToEnd, DownloadFromBrevsimOnAPseudoTerminalWritesEveryRecord) {
    // The simulator serves 50 records of set 11. GenerateRecords(11, 50) below is what the test
    // expects those records to be.
    Brevsim sim({"--records", "50", "--set", "11"});
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");

    const CliRun run =
        RunCli({"--port", sim.Port(), "--timeout", "20", "download", "-o", out}, dir.path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Breathalyser successfully connected."), std::string::npos);
    const auto lines = GridLines(out.toStdString());
    const auto records = GenerateRecords(11, 50);
    // One title line plus one line per record.
    ASSERT_EQ(lines.size(), records.size() + 1);
    EXPECT_EQ(lines[0], "Counter ,Measure Mode ,Measure Result ,Measure Date ,Measure Time ,");
    for (size_t i = 0; i < records.size(); ++i) {
        const SimRecord& r = records[i];
        // Each field is followed by a space and then a comma, so the split fields keep the space,
        // hence the " " added to each expected value.
        std::istringstream fields(lines[i + 1]);
        std::string counter, mode, result, date, time;
        std::getline(fields, counter, ',');
        std::getline(fields, mode, ',');
        std::getline(fields, result, ',');
        std::getline(fields, date, ',');
        std::getline(fields, time, ',');
        EXPECT_EQ(counter, std::to_string(r.Counter) + " ") << "record " << i + 1;
        // The date reads day/month/year, with a four-digit year.
        EXPECT_EQ(date,
                  TwoDigits(r.Day) + "/" + TwoDigits(r.Month) + "/" + std::to_string(r.Year) + " ");
        EXPECT_EQ(time,
                  TwoDigits(r.Hour) + ":" + TwoDigits(r.Minute) + ":" + TwoDigits(r.Second) + " ");
    }
}

TEST(CliEndToEnd, NoDeviceOnTheNamedPortEndsWithAnErrorAfterTheTimeout) {
    QTemporaryDir dir;
    // The port does not exist, so the search runs out after the 2-second timeout and ends with
    // exit 3.
    const CliRun run = RunCli({"--port", "/dev/brev-no-such-port", "--timeout", "2", "download",
                               "-o", dir.filePath("out")},
                              dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("No breathalyser found within 2 s."), std::string::npos);
}

TEST(CliEndToEnd, DemoDownloadNeedsNoHardware) {
    QTemporaryDir dir;
    const QString out = dir.filePath("demo");
    // A plain -o name gets ".csv" added, which is why the file is read as demo.csv.
    const CliRun run = RunCli({"--demo", "download", "-o", out}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 51 is the title line plus the demo's 50 records.
    EXPECT_EQ(GridLines(dir.filePath("demo.csv").toStdString()).size(), 51u);
}

TEST(CliEndToEnd, TwoPlainDownloadsWriteTwoDatedFiles) {
    QTemporaryDir dir;
    for (int run = 0; run < 2; ++run) {
        // Without -o, each run picks a dated name of its own.
        const CliRun done = RunCli({"--demo", "download"}, dir.path(), dir.path());
        ASSERT_EQ(done.exitCode, 0) << done.err;
    }
    const QStringList files =
        QDir(dir.path()).entryList({QStringLiteral("Brevalon-Results-*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // Brevalon-Results-YYYYMMDD-HHMMSS.csv, the second one with "-2" when both
    // runs fell into one second.
    for (const QString& name : files)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Brevalon-Results-\\d{8}-\\d{6}(-2)?\\.csv$"))
                .match(name)
                .hasMatch())
            << name.toStdString();
}

TEST(CliEndToEnd, TwoPlainDownloadsAtOnceInOneFolderBothKeepTheirRecords) {
    Brevsim first({"--records", "50", "--set", "3"});
    Brevsim second({"--records", "50", "--set", "4"});
    ASSERT_FALSE(first.Port().isEmpty());
    ASSERT_FALSE(second.Port().isEmpty());
    QTemporaryDir dir;
    // Both started together, so both take the dated name of the same second.
    QProcess runs[2];
    const QString ports[2] = {first.Port(), second.Port()};
    for (int i = 0; i < 2; ++i) {
        // Each process gets its own LOCALAPPDATA folder, so the only thing they share is the
        // results folder and its dated file names.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCALAPPDATA"), dir.filePath(QStringLiteral("data%1").arg(i)));
        runs[i].setProcessEnvironment(env);
        runs[i].setWorkingDirectory(dir.path());
        // BREV_BIN_DIR is given at build time and holds the built programs.
        runs[i].start(QStringLiteral(BREV_BIN_DIR "/brevalon-cli"),
                      {"--port", ports[i], "--timeout", "20", "download"});
    }
    std::string errors[2];
    for (int i = 0; i < 2; ++i) {
        // Allows each download up to 120 s.
        ASSERT_TRUE(runs[i].waitForFinished(120000));
        errors[i] = runs[i].readAllStandardError().toStdString();
        EXPECT_EQ(runs[i].exitCode(), 0) << errors[i];
        // The save message goes to standard error.
        EXPECT_NE(errors[i].find("Saved 50 records to "), std::string::npos) << errors[i];
    }
    const QStringList files =
        QDir(dir.path()).entryList({QStringLiteral("Brevalon-Results-*.csv")}, QDir::Files);
    // Two files prove that the run that lost the same-second name took another name instead of
    // writing over the first.
    ASSERT_EQ(files.size(), 2) << errors[0] << errors[1];
    // Each run's own records, one set per file.
    std::vector<std::string> firstLines;
    for (const QString& name : files) {
        const auto lines = GridLines(dir.filePath(name).toStdString());
        EXPECT_EQ(lines.size(), 51u) << name.toStdString();
        // Guards the index, so a file with no data row only fails the size check above.
        if (lines.size() > 1) firstLines.push_back(lines[1]);
    }
    ASSERT_EQ(firstLines.size(), 2u);
    // Sets 3 and 4 are expected to begin with different records, so equal first rows would mean
    // one file holds the other run's data.
    EXPECT_NE(firstLines[0], firstLines[1]);
}

TEST(CliEndToEnd, InfoFromADeviceWithAShortInformationReplyFails) {
    // The simulator is run with --short-info 2, and the CLI is expected to treat its information
    // reply as incomplete.
    Brevsim sim({"--short-info", "2"});
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const CliRun run = RunCli({"--port", sim.Port(), "--timeout", "20", "info"}, dir.path());
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("device information reply was incomplete"), std::string::npos)
        << run.err;
    // No device details are printed once the reply is found incomplete.
    EXPECT_EQ(run.out.find("Calibration"), std::string::npos) << run.out;
}

TEST(CliEndToEnd, EscapeSequencesInAResultsFileAreShownNotObeyed) {
    QTemporaryDir dir;
    const QString results = dir.filePath("esc.csv");
    {
        // A hand-written file whose device type carries an escape sequence ended by a BEL byte.
        std::ofstream file(results.toStdString(), std::ios::binary);
        file << "-------------------------\r\n"
                "File Creat Date:07/01/2024 08:05:03\r\n"
                "[Device Type]=\x1b]0;retitled\x07KOVAN\r\n";
    }
    const CliRun run = RunCli({"report", results}, dir.path());
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\x07'), std::string::npos);
    // Both control bytes are shown as \x escapes in the report output.
    EXPECT_NE(run.out.find("[Device Type]=\\x1b]0;retitled\\x07KOVAN"), std::string::npos)
        << run.out;
}

TEST(CliEndToEnd, AnExistingResultsFileIsRefusedBeforeTheSearch) {
    QTemporaryDir dir;
    const QString out = dir.filePath("kept.csv");
    { std::ofstream(out.toStdString()) << "mine\n"; }
    // A port that is never found: the refusal must not wait for the timeout.
    const CliRun run = RunCli(
        {"--port", "/dev/brev-no-such-port", "--timeout", "60", "download", "-o", out}, dir.path());
    // Exit 5 marks a refusal to overwrite an existing file.
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.err.find("exists already; use --force"), std::string::npos) << run.err;
    // Nothing is searched for before the refusal.
    EXPECT_EQ(run.out.find("Searching"), std::string::npos);
    std::ifstream in(out.toStdString());
    std::string kept;
    std::getline(in, kept);
    // The user's file keeps its first line.
    EXPECT_EQ(kept, "mine");
}

TEST(CliEndToEnd, OptionsOfAnotherCommandAreAnError) {
    QTemporaryDir dir;
    // Each case puts download options on a command that does not take them, and each must end in
    // exit 2.
    for (const QStringList& args :
         {QStringList{"--demo", "info", "-o", "x.csv"}, QStringList{"--demo", "info", "--force"},
          QStringList{"--demo", "update", "-o", "x.csv"}}) {
        const CliRun run = RunCli(args, dir.path(), dir.path());
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(run.err.find("belong to the download and report commands"), std::string::npos)
            << run.err;
    }
    // None of the refused runs wrote the file.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));
}

TEST(CliEndToEnd, VersionIsPrinted) {
    QTemporaryDir dir;
    const CliRun run = RunCli({"--version"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    // The whole standard output, line break included.
    EXPECT_EQ(run.out, "brevalon-cli 1.0.1.28\n");
}

TEST(CliEndToEnd, BadArgumentsShowTheUsage) {
    QTemporaryDir dir;
    // A timeout that is not a number is a command-line error and shows the usage.
    const CliRun run = RunCli({"--timeout", "soon", "download"}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Usage: brevalon-cli"), std::string::npos);
}

TEST(CliEndToEnd, ADownloadCutOffSavesWhatArrivedAndEndsWithTheIncompleteCode) {
    // The simulator stops answering after 10 of its 40 records.
    Brevsim sim({"--records", "40", "--set", "11", "--silent-after", "10"});
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");

    const CliRun run =
        RunCli({"--port", sim.Port(), "--timeout", "20", "download", "-o", out}, dir.path());

    // Exit 14 marks an incomplete download whose received records were saved.
    EXPECT_EQ(run.exitCode, 14) << run.err;
    EXPECT_NE(run.out.find("Download cut off: 10 of 40 records received."), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Incomplete download: the breathalyser stopped answering after 10 of "
                           "40 records. Saved the records that arrived to " +
                           out.toStdString() + "."),
              std::string::npos)
        << run.err;
    const auto lines = GridLines(out.toStdString());
    const auto records = GenerateRecords(11, 40);
    ASSERT_EQ(lines.size(), 11u);  // the title line and the ten records that arrived
    // The text before the first comma of each saved row is that record's counter, with its
    // trailing space.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find(',')),
                  std::to_string(records[i].Counter) + " ")
            << "record " << i + 1;
}

}  // namespace
