// brevalon-cli's calibration line and printed reports, as a user runs them
// against the built-in virtual breathalyser; the PDFs read back with poppler.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "e2e/RunCli.h"
#include "support/CommandOutput.h"

namespace {

std::string Pages(const QString& pdf) {
    std::smatch m;
    // 2>&1 brings pdfinfo's errors into the text. Without a Pages line the whole text is returned,
    // so a failed assertion shows what the tool said.
    const std::string info = CommandOutput("pdfinfo '" + pdf.toStdString() + "' 2>&1");
    static const std::regex pages(R"(Pages:\s+(\d+))");
    return std::regex_search(info, m, pages) ? m[1].str() : info;
}

std::string FirstPage(const QString& pdf) {
    // -l 1 stops after the first page, and -layout keeps each label beside its value, which the
    // regexes below rely on; - writes the text to standard output.
    return CommandOutput("pdftotext -layout -l 1 '" + pdf.toStdString() + "' - 2>&1");
}

TEST(CliReport, InfoEndsWithTheCalibrationStatus) {
    QTemporaryDir dir;
    // --demo talks to the built-in virtual breathalyser, so no device or port is needed.
    const CliRun run = RunCli({"--demo", "info"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The demo device was calibrated on 09/03/2024 for 365 days.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex(R"(Calibration overdue since 09/03/2025 \(\d+ days\))")))
        << run.out;
}

TEST(CliReport, DownloadWritesTheResultsAndTheirReport) {
    QTemporaryDir dir;
    const QString results = dir.filePath("demo");
    const QString report = dir.filePath("demo-report");  // ".pdf" is added
    const CliRun run =
        RunCli({"--demo", "download", "-o", results, "--report", report}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QString pdf = report + ".pdf";
    EXPECT_EQ(Pages(pdf), "2");  // the summary, then the 50 records of the demo device
    const std::string text = FirstPage(pdf);
    EXPECT_NE(text.find("KV24000123"), std::string::npos) << text;
    // \s+ allows any spacing the layout puts between the label and the count.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Tests:\s+50)"))) << text;
    EXPECT_NE(text.find("Downloaded:"), std::string::npos);

    // An existing report is kept without --force.
    const CliRun again = RunCli(
        {"--demo", "download", "-o", dir.filePath("second"), "--report", report}, dir.path());
    // Exit 13 because the report file already exists; the results file is new, so it is the report
    // that is refused.
    EXPECT_EQ(again.exitCode, 13) << again.err;
    EXPECT_NE(again.err.find("use --force"), std::string::npos) << again.err;
}

TEST(CliReport, AResultsFileBecomesAReportBesideIt) {
    QTemporaryDir dir;
    const QString results = dir.filePath("saved.csv");
    ASSERT_EQ(RunCli({"--demo", "download", "-o", results}, dir.path()).exitCode, 0);

    // Without -o, the report goes beside the results file under its name, with .pdf in place of
    // .csv.
    const CliRun run = RunCli({"report", results}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QString pdf = dir.filePath("saved.pdf");
    EXPECT_EQ(Pages(pdf), "2");
    const std::string text = FirstPage(pdf);
    EXPECT_NE(text.find("KV24000123"), std::string::npos) << text;
    EXPECT_NE(text.find("Results file saved:"), std::string::npos) << text;

    const CliRun named = RunCli({"report", results, "-o", dir.filePath("named.pdf")}, dir.path());
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(Pages(dir.filePath("named.pdf")), "2");
}

TEST(CliReport, TheReportOfAResultsFileSaysWhenTheFileWasSavedInEitherFormat) {
    QTemporaryDir dir;
    const std::regex savedAt(R"(Results file saved:\s+\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");
    // Both results formats the download can write; SCOPED_TRACE names the format in any failure.
    for (const char* name : {"saved.csv", "saved.xlsx"}) {
        SCOPED_TRACE(name);
        const QString results = dir.filePath(name);
        ASSERT_EQ(RunCli({"--demo", "download", "-o", results}, dir.path()).exitCode, 0);
        // A name given with -o is used as it is: saved.csv.pdf.
        const QString pdf = results + ".pdf";
        const CliRun run = RunCli({"report", results, "-o", pdf}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = FirstPage(pdf);
        EXPECT_TRUE(std::regex_search(text, savedAt)) << text;
    }
}

TEST(CliReport, ANonResultsFileIsRefused) {
    QTemporaryDir dir;
    const QString notResults = dir.filePath("notes.txt");
    std::ofstream(notResults.toStdString()) << "just some text\n";
    const CliRun run = RunCli({"report", notResults, "-o", dir.filePath("x.pdf")}, dir.path());
    // A file that exists but is not a results file gives exit 13, the same as a missing file.
    EXPECT_EQ(run.exitCode, 13);
    EXPECT_NE(run.err.find("not a results file"), std::string::npos) << run.err;
    EXPECT_EQ(RunCli({"report", dir.filePath("missing.csv")}, dir.path()).exitCode, 13);
    // --report belongs to download only; with info it is a usage error, exit 2.
    EXPECT_EQ(RunCli({"--demo", "info", "--report", dir.filePath("r.pdf")}, dir.path()).exitCode,
              2);
}

}  // namespace
