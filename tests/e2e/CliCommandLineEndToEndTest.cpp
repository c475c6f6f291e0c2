// brevalon-cli's command line as users write it: a value after a space or an
// "=" sign, "--" before a file name that begins with a hyphen, and what a
// wrong command line answers (exit 2 and the problem before the usage).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "e2e/RunCli.h"

namespace {

struct WrongLine {
    // Passed to the CLI word for word.
    QStringList Arguments;
    std::string Problem;  // said on standard error just before the usage
};

TEST(CliCommandLine, WrongCommandLinesEndWithTheUsageAndExitTwo) {
    // Each case must end in exit 2, with its own problem line directly before the usage text.
    const WrongLine cases[] = {
        // Unknown options, as written.
        {{"--bogus", "info"}, "brevalon-cli: unknown argument '--bogus'"},
        {{"info", "--bogus=3"}, "brevalon-cli: unknown argument '--bogus=3'"},
        {{"-xyz", "info"}, "brevalon-cli: unknown argument '-xyz'"},
        {{"--demo=yes", "info"}, "brevalon-cli: unknown argument '--demo=yes'"},
        {{"archive", "records", "--bogus"}, "brevalon-cli: unknown option '--bogus'"},
        {{"codefile", "make", "--bogus"}, "brevalon-cli: unknown option '--bogus'"},
        // A value missing, at the end or empty after "=".
        {{"info", "--port"}, "brevalon-cli: --port needs a port name"},
        {{"--demo", "download", "-o"}, "brevalon-cli: -o needs a file name"},
        {{"--demo", "download", "--output="}, "brevalon-cli: -o needs a file name"},
        {{"--archive=", "archive", "devices"}, "brevalon-cli: --archive needs a server address"},
        // An option where the value should stand is the value missing, not a
        // file named after the option.
        {{"--demo", "download", "-o", "--force"}, "brevalon-cli: -o needs a file name"},
        {{"-o", "--force", "download", "--demo"}, "brevalon-cli: -o needs a file name"},
        {{"--demo", "download", "--report", "-o", "x.csv"},
         "brevalon-cli: --report needs a file name"},
        {{"archive", "export", "-o", "--force"}, "brevalon-cli: -o needs a file name"},
        {{"--timeout=0", "info"},
         "brevalon-cli: --timeout needs a number of seconds from 1 to 86400"},
        {{"archive", "records", "--format"}, "brevalon-cli: --format needs table, csv or json"},
        {{"archive", "records", "--format=xml"},
         "brevalon-cli: --format needs table, csv or json (export: csv or text)"},
        // Options in the wrong place.
        {{"--demo", "archive", "records"},
         "brevalon-cli: the archive commands take their options after the word archive"},
        {{"archive", "--port", "/dev/x", "devices"}, "brevalon-cli: unknown option '--port'"},
        {{"info", "--yes"},
         "brevalon-cli: --yes, --accept-risk and --code-file belong to the update command"},
        {{"--demo", "info", "--check"}, "brevalon-cli: --check belongs to the update command"},
        {{"--demo", "info", "--output=x.csv"},
         "brevalon-cli: -o and --force belong to the download and report commands"},
        // Words that are no command, or one too many.
        {{}, "brevalon-cli: no command given"},
        {{"download", "info"}, "brevalon-cli: unknown argument 'info'"},
        {{"--", "--demo", "info"}, "brevalon-cli: unknown argument '--demo'"},
        {{"report"}, "brevalon-cli: report needs a results file"},
        {{"firmware", "fetched"}, "brevalon-cli: firmware needs the word fetch"},
        {{"report", "-x.csv"}, "brevalon-cli: unknown argument '-x.csv'"},
        {{"codefile", "check", "-x.code"}, "brevalon-cli: unknown option '-x.code'"},
    };
    // One folder serves as data and working folder for every case, so the checks after the loop
    // see any file that any case might have written.
    QTemporaryDir dir;
    for (const WrongLine& c : cases) {
        // Used only to label failures.
        const std::string line = c.Arguments.join(' ').toStdString();
        // The third argument also passes the temporary folder, which the file checks after the
        // loop rely on.
        const CliRun run = RunCli(c.Arguments, dir.path(), dir.path());
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        // (A report's command line starts the fonts, which may say a word first.)
        EXPECT_NE(run.err.find(c.Problem + "\n\nUsage: brevalon-cli"), std::string::npos)
            << line << "\n"
            << run.err.substr(0, 300);
        // A wrong command line writes nothing to standard output.
        EXPECT_EQ(run.out, "") << line;
    }
    // No case may create a file. For example, "-o --force" must not become a file named after the
    // option, with .csv added.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));
    EXPECT_FALSE(QFile::exists(dir.filePath("--force.csv")));
}

TEST(CliCommandLine, AValueAfterAnEqualsSignIsTheSameAsAfterASpace) {
    QTemporaryDir dir;
    // Three spellings of the same options, in different orders, must give the same run.
    for (const QStringList& args :
         {QStringList{"--port=/dev/brev-no-such-port", "--timeout=1", "info"},
          QStringList{"--port", "/dev/brev-no-such-port", "--timeout", "1", "info"},
          QStringList{"info", "--timeout=1", "--port=/dev/brev-no-such-port"}}) {
        const CliRun run = RunCli(args, dir.path(), dir.path());
        const std::string line = args.join(' ').toStdString();
        // Exit 3 with the named port shows that both the port and the timeout value were taken in
        // every spelling.
        EXPECT_EQ(run.exitCode, 3) << line << "\n" << run.err;
        EXPECT_NE(run.err.find("/dev/brev-no-such-port"), std::string::npos) << line;
        // The "1 s" in the message shows the timeout value arrived through "=" as well as through
        // a space.
        EXPECT_NE(run.err.find("No breathalyser found within 1 s."), std::string::npos) << line;
    }
}

TEST(CliCommandLine, AFileNamedWithALeadingHyphenIsAFileAfterTheEndOfOptions) {
    QTemporaryDir dir;
    // "--output=-x" takes the hyphen as part of its value.
    const CliRun download =
        RunCli({"--demo", "download", "--output=-x.csv"}, dir.path(), dir.path());
    ASSERT_EQ(download.exitCode, 0) << download.err;
    ASSERT_TRUE(QFile::exists(dir.filePath("-x.csv")));

    // "--" ends the options, so "-x.csv" is a file, and the report is written beside it as -x.pdf.
    const CliRun report = RunCli({"report", "--", "-x.csv"}, dir.path(), dir.path());
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(QFile::exists(dir.filePath("-x.pdf"))) << report.err;

    // The download above also archived its records, so the file is reported as matching.
    const CliRun verify = RunCli({"archive", "verify", "--", "-x.csv"}, dir.path(), dir.path());
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("match"), std::string::npos) << verify.out;

    const CliRun check = RunCli({"codefile", "check", "--", "-x.csv"}, dir.path(), dir.path());
    // Exit 8 is the rejection of a file that is not a code file, and no "unknown" message appears,
    // so "-x.csv" was read as a file.
    EXPECT_EQ(check.exitCode, 8) << check.err;
    EXPECT_EQ(check.err.find("unknown"), std::string::npos) << check.err;
}

TEST(CliCommandLine, ArchiveOptionsTakeTheirValueAfterAnEqualsSign) {
    QTemporaryDir dir;
    // This demo download archives the records that the query below selects by serial.
    ASSERT_EQ(RunCli({"--demo", "download", "-o", "r"}, dir.path(), dir.path()).exitCode, 0);
    const CliRun run = RunCli({"archive", "records", "--format=json", "--device=KV24000123"},
                              dir.path(), dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The JSON output starts with "[" at position 0.
    EXPECT_EQ(run.out.rfind("[", 0), 0u) << run.out.substr(0, 200);
    EXPECT_NE(run.out.find("\"serial\": \"KV24000123\""), std::string::npos);
}

TEST(CliCommandLine, HelpListsEveryOptionAndEndsWell) {
    QTemporaryDir dir;
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"download", "--help"}}) {
        const CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(run.out.rfind("Usage: brevalon-cli", 0), 0u);
        // Each option is looked for with its indentation and a following space, so a name inside
        // another option's description does not count.
        for (const char* option :
             {"  --port NAME ", "  --demo ", "  --timeout SECS ", "  -o, --output FILE ",
              "  --report FILE ", "  --force ", "  --yes ", "  --accept-risk ",
              "  --code-file FILE ", "  --check ", "  --download-timeout SECS ", "  --no-archive ",
              "  --archive URL ", "  --version ", "  -h, --help "})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    // The archive commands have their own help, which lists the date filters.
    const CliRun archive = RunCli({"archive", "records", "--help"}, dir.path());
    EXPECT_EQ(archive.exitCode, 0);
    EXPECT_NE(archive.out.find("  --from YYYY-MM-DD  tests on or after this day\n"),
              std::string::npos)
        << archive.out;
}

}  // namespace
