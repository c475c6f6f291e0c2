/*
 * Turns the words after the program's name into a CliCommandLine in stages. The words up to the
 * command word are read against the Options() table. For download, info, update, report and
 * firmware the words after the command word are read again against the same table, so options may
 * stand on either side of it. For archive and codefile those words are kept unread for their own
 * readers. TakeValues then checks and copies the option values, and PlacementProblem refuses
 * options given to a command they do not belong to. The usage text lists the options from the same
 * table, and the codefile readers use tables of their own.
 */
#include "app/CliCommandLine.h"

#include <cstdlib>

#include "app/CommandLineTable.h"

namespace {

// CliUsage puts the option list between this head and the tail, so the head ends with the line
// that introduces the options.
const char* const kUsageHead =
    "Usage: brevalon-cli [options] download [-o FILE] [--report FILE.pdf] [--force]\n"
    "                    [--no-archive]\n"
    "       brevalon-cli [options] info\n"
    "       brevalon-cli [options] update [--yes] [--accept-risk] [--code-file FILE]\n"
    "                    [--check]\n"
    "       brevalon-cli [--demo] firmware fetch\n"
    "       brevalon-cli report RESULTS.csv [-o FILE.pdf] [--force]\n"
    "       brevalon-cli codefile check FILE\n"
    "       brevalon-cli codefile make ... (codefile --help tells more)\n"
    "       brevalon-cli [--archive URL] archive devices|records|export|import|verify|sync|\n"
    "                    history ... (archive --help tells more)\n"
    "\n"
    "Finds a Brevalon breathalyser on the serial ports and downloads its stored test\n"
    "results into a results file (default Brevalon-Results-<date>-<time>.csv in the\n"
    "current folder), or prints its\n"
    "device information.\n"
    "\n"
    "Options (a value after a space or an = sign; -- ends the options):\n";

const char* const kUsageTail =
    "\n"
    "update checks the breathalyser's firmware against the current firmware, moves\n"
    "the breathalyser into its update mode (or prints how to do it by hand; the\n"
    "search for it then lasts --timeout seconds) and programs it. It fetches the\n"
    "firmware list at every run (not with --code-file) and first prints what it\n"
    "found; with --check it stops there with the verdict.\n"
    "\n"
    "report writes the printed report (PDF: device, calibration status, summary,\n"
    "chart, every record) of a results file, by default beside it as FILE.pdf.\n"
    "\n"
    "download keeps every download (a cut-off one as incomplete) in the archive,\n"
    "archive.sqlite in the data folder, after the results file is written; an\n"
    "archive that cannot be used is reported and changes neither the results file\n"
    "nor the exit code. archive --help tells about the archive commands.\n"
    "\n"
    "firmware fetch downloads the firmware code files that settings/website.ini\n"
    "names into the firmware store (with --demo: the demo files into the demo store).\n"
    "\n"
    "Log lines go to standard output, progress and errors to standard error.\n"
    "Exit codes: 0 done, 2 usage, 3 no breathalyser found, 4 download failed,\n"
    "5 results file not written, 6 installation files missing, 7 firmware fetch\n"
    "failed, 8 code file rejected, 13 report not written, 14 download incomplete\n"
    "(the breathalyser stopped answering; the records that arrived were saved);\n"
    "15 archive cannot be used (archive commands only), 16 verify: rows differ or are\n"
    "missing, 17 verify: file not verifiable, 18 sync: not everything sent, 19 import:\n"
    "files refused;\n"
    "update: 0 updated, 9 already up to date, 20 would update (--check),\n"
    "10 refused (model or hardware, or a model not known in update mode without\n"
    "--code-file), 11 failed, 12 stopped at a question (no --yes, or no --accept-risk\n"
    "for the damage warning), 21 interrupted: the run stopped after the erase (the\n"
    "breathalyser was unplugged or stopped answering), its firmware is incomplete;\n"
    "reconnect it and run update again. Every run is kept in the archive's update\n"
    "history (archive history).\n";

// Shared by the table's Missing texts and TakeValues, so a missing value and a wrong number both
// give the same message.
const char* const kSecondsProblem = "needs a number of seconds from 1 to 86400";

// The options of every command but archive and codefile, which read their own.
const CommandLineTable& Options() {
    // Built once, on the first call. Each entry holds its names, its value name (empty for a
    // flag), the message for a missing value and the help text. ReadCommandLine files a value
    // under the entry's last name, so -o and --output are both read back as "output".
    static const CommandLineTable table = {
        {{"port"},
         "NAME",
         "--port needs a port name",
         "try only this serial port (may be given more than once)"},
        {{"demo"}, {}, {}, "use the built-in virtual breathalyser instead of serial ports"},
        {{"timeout"},
         "SECS",
         std::string("--timeout ") + kSecondsProblem,
         "give up when no breathalyser answers within SECS (default 30)"},
        {{"o", "output"},
         "FILE",
         "-o needs a file name",
         "download: results file name (.csv is added unless it has .csv\n"
         "or .xls); an existing file is refused before the search starts;\n"
         "report: the report's file name"},
        {{"report"},
         "FILE",
         "--report needs a file name",
         "download: also write the printed report (PDF) to FILE"},
        {{"force"}, {}, {}, "download, report: overwrite an existing results file or report"},
        {{"yes"},
         {},
         {},
         "update: answer yes to its routine questions (without it the\n"
         "update stops at the first question)"},
        {{"accept-risk"},
         {},
         {},
         "update: answer yes to the warning that firmware of another\n"
         "model could damage the breathalyser (--yes never does)"},
        {{"code-file"},
         "FILE",
         "--code-file needs a file name",
         "update: flash this firmware code file, for this run only\n"
         "(no web download; the firmware store keeps its own files)"},
        {{"check"},
         {},
         {},
         "update: only check: print the breathalyser's model, serial,\n"
         "firmware and hardware, the current firmware for its model and\n"
         "the verdict; nothing but the firmware query goes to the device"},
        {{"download-timeout"},
         "SECS",
         std::string("--download-timeout ") + kSecondsProblem,
         "firmware fetch, update: give a firmware download\n"
         "SECS (default 60) plus the time its size needs at 16 KiB/s"},
        {{"no-archive"}, {}, {}, "download: do not keep the download in the archive"},
        {{"archive"},
         "URL",
         "--archive needs a server address",
         "download, archive: the shared archive server (PostgreSQL)\n"
         "that receives what the local archive has not sent yet"},
        {{"version"}, {}, {}, "print the program's version"},
        {{"h", "help"}, {}, {}, "print this help"},
    };
    return table;
}

// ReadCommandLine's problem text puts the refused word in place of %1.
constexpr const char* kUnknownArgument = "unknown argument '%1'";

// A number of seconds from 1 to 86400; false when the text is none.
bool ReadSeconds(const std::string& text, int& seconds) {
    // The end pointer shows whether the whole text was a number. "30" gives 30; "30s" stops at 's'
    // and is refused; "0" and "86401" are out of range. A too-large value stays out of range and
    // is refused as well. On refusal seconds keeps its earlier value.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 86400) return false;
    seconds = static_cast<int>(value);
    return true;
}

// The values of the options given; the problem of the first wrong one.
std::string TakeValues(const CommandLineWords& given, CliCommandLine& line) {
    // Every value of a repeated option is checked, and each valid one overwrites the one before,
    // so the last wins. "--timeout 10 --timeout 20" gives 20, while "--timeout 10 --timeout x" is
    // refused.
    for (const std::string& port : given.All("port")) line.Ports.push_back(port);
    line.Demo = given.Has("demo");
    for (const std::string& secs : given.All("timeout"))
        if (!ReadSeconds(secs, line.Options.TimeoutSeconds))
            return std::string("--timeout ") + kSecondsProblem;
    for (const std::string& secs : given.All("download-timeout"))
        if (!ReadSeconds(secs, line.DownloadSeconds))
            return std::string("--download-timeout ") + kSecondsProblem;
    // An empty value is refused here even though the parser took it, for example "-o=".
    for (const std::string& file : given.All("output"))
        if (file.empty()) return "-o needs a file name";
    line.OutputGiven = given.Has("output");
    // Output is touched only when -o was given, so HeadlessOptions keeps its own default
    // otherwise.
    if (line.OutputGiven) line.Options.Output = given.Last("output");
    for (const std::string& file : given.All("report"))
        if (file.empty()) return "--report needs a file name";
    // Last gives an empty text when the option is absent, so an empty ReportFile means no report.
    line.Options.ReportFile = given.Last("report");
    line.Force = given.Has("force");
    line.Yes = given.Has("yes");
    line.AcceptRisk = given.Has("accept-risk");
    for (const std::string& file : given.All("code-file"))
        if (file.empty()) return "--code-file needs a file name";
    line.Options.CodeFile = given.Last("code-file");
    line.Options.CheckOnly = given.Has("check");
    line.NoArchive = given.Has("no-archive");
    for (const std::string& server : given.All("archive"))
        if (server.empty()) return "--archive needs a server address";
    line.ArchiveServer = given.Last("archive");
    return {};
}

// Where the options given may stand; the problem when one stands wrong.
std::string PlacementProblem(const CliCommandLine& line) {
    using Command = CliCommandLine::Command;
    const HeadlessOptions& options = line.Options;
    // The checks run in this order and the first that matches is the message. Before the word
    // archive only --archive belongs; the others are refused here or by the checks below.
    if (line.Action == Command::Archive &&
        (!line.Ports.empty() || line.Demo || line.Force || line.OutputGiven || line.NoArchive ||
         !options.ReportFile.empty() || line.Yes || !options.CodeFile.empty() || options.CheckOnly))
        return "the archive commands take their options after the word archive";
    const bool update = line.Action == Command::Update;
    if (!update && (line.Yes || line.AcceptRisk || !options.CodeFile.empty()))
        return "--yes, --accept-risk and --code-file belong to the update command";
    if (!update && options.CheckOnly) return "--check belongs to the update command";
    const bool download = line.Action == Command::Download;
    if (!download && line.Action != Command::Archive &&
        (line.NoArchive || !line.ArchiveServer.empty()))
        return "--no-archive and --archive belong to the download and archive commands";
    // Only download and archive reach this check, because the check above refused both options for
    // every other command.
    if (line.NoArchive && !line.ArchiveServer.empty())
        return "--no-archive and --archive exclude each other";
    // report also takes -o, as its PDF's name, and --force.
    if (!download && line.Action != Command::Report && (line.Force || line.OutputGiven))
        return "-o and --force belong to the download and report commands";
    if (!download && !options.ReportFile.empty()) return "--report belongs to the download command";
    if (line.Action == Command::FirmwareFetch &&
        (!line.Ports.empty() || line.Yes || !options.CodeFile.empty()))
        return "firmware fetch takes no device options";
    return {};
}

// Converts the leftover Qt words into the std::string list kept in CliCommandLine::Words.
std::vector<std::string> StdWords(const QStringList& words) {
    std::vector<std::string> list;
    for (const QString& word : words) list.push_back(word.toStdString());
    return list;
}

}  // namespace

std::string CliUsage() {
    // Column 18: the dashed names and value name are padded to 18 characters, and the help text
    // starts there, with its later lines indented to the same column.
    return kUsageHead + OptionHelpLines(Options(), 18) + kUsageTail;
}

CliCommandLine ReadCliCommandLine(const QStringList& words) {
    using Command = CliCommandLine::Command;
    CliCommandLine line;
    // The options before the command word; the command's own words follow it.
    CommandLineWords given = ReadCommandLine(Options(), words, true, kUnknownArgument);
    // Asked again after the second read, because --help or --version may follow the command word.
    // --version is ignored when --help is given too.
    const auto answered = [&line, &given] {
        line.Help = given.Has("help");
        line.Version = !line.Help && given.Has("version");
        return line.Help || line.Version;
    };
    // Help and version are answered before any problem, so "--help --bogus" still prints the help.
    if (answered()) return line;
    if (!given.Problem.empty()) {
        line.Problem = given.Problem;
        return line;
    }
    if (given.Positional.isEmpty()) {
        line.Problem = "no command given";
        return line;
    }
    // Removes the command word, so Positional then holds only that command's own words.
    const QString command = given.Positional.takeFirst();
    // These words are passed on unread. Clearing Positional lets the leftover check below pass.
    if (command == QLatin1String("archive") || command == QLatin1String("codefile")) {
        line.Action = command == QLatin1String("archive") ? Command::Archive : Command::CodeFile;
        line.Words = StdWords(given.Positional);
        given.Positional.clear();
    } else if (command == QLatin1String("download") || command == QLatin1String("info") ||
               command == QLatin1String("update") || command == QLatin1String("report") ||
               command == QLatin1String("firmware")) {
        // Options may stand before and after these command words.
        const QStringList rest = given.Positional;
        given.Positional.clear();
        given.Add(ReadCommandLine(Options(), rest, false, kUnknownArgument));
        if (answered()) return line;
        if (!given.Problem.empty()) {
            line.Problem = given.Problem;
            return line;
        }
        if (command == QLatin1String("download")) {
            line.Action = Command::Download;
            line.Options.Action = HeadlessOptions::Command::Download;
        } else if (command == QLatin1String("info")) {
            line.Action = Command::Info;
            line.Options.Action = HeadlessOptions::Command::Info;
        } else if (command == QLatin1String("update")) {
            line.Action = Command::Update;
            line.Options.Action = HeadlessOptions::Command::Update;
        } else if (command == QLatin1String("report")) {
            // report takes one results file; a second word falls to the leftover check and is
            // reported as an unknown argument.
            if (given.Positional.isEmpty()) {
                line.Problem = "report needs a results file";
                return line;
            }
            line.Action = Command::Report;
            line.ReportSource = given.Positional.takeFirst().toStdString();
        } else {
            // "firmware" alone or "firmware list" is refused; only "firmware fetch" is a command.
            if (given.Positional.isEmpty() || given.Positional.first() != QLatin1String("fetch")) {
                line.Problem = "firmware needs the word fetch";
                return line;
            }
            given.Positional.removeFirst();
            line.Action = Command::FirmwareFetch;
        }
    } else {
        // A first word that is no command, for example "downlaod", is reported as it was typed.
        line.Problem = "unknown argument '" + command.toStdString() + "'";
        return line;
    }
    // Any positional word the command did not consume is refused, for example "info extra".
    if (!given.Positional.isEmpty()) {
        line.Problem = "unknown argument '" + given.Positional.first().toStdString() + "'";
        return line;
    }
    // Values are taken for codefile too, but their placement is not checked, so device options
    // before "codefile" are read and left unused.
    line.Problem = TakeValues(given, line);
    // The code file commands take no device options and ignore those given.
    if (line.Problem.empty() && line.Action != Command::CodeFile)
        line.Problem = PlacementProblem(line);
    return line;
}

// The empty table refuses every option with "unknown option". When the count of files is not one,
// false comes back with an empty problem, as the header describes.
bool ReadCodeFileCheck(const std::vector<std::string>& words, std::string& file,
                       std::string& problem) {
    const CommandLineWords given =
        ReadCommandLine({}, WordsOf(words), false, "unknown option '%1'");
    problem = given.Problem;
    if (!problem.empty()) return false;
    if (given.Positional.size() != 1) return false;
    file = given.Positional.first().toStdString();
    return true;
}

bool ReadCodeFileMake(const std::vector<std::string>& words, CodeFileMakeRequest& request,
                      std::string& problem) {
    // Codefile make's own table has no help texts; it is read here and never listed in CliUsage.
    static const CommandLineTable table = {
        {{"model"}, "CODE", "--model needs a value"},
        {{"version"}, "V", "--version needs a value"},
        {{"min-hardware"}, "V", "--min-hardware needs a value"},
        {{"family"}, "FAMILY", "--family needs a value"},
        {{"note"}, "TEXT", "--note needs a value"},
        {{"format"}, "bin|hex|txt", "--format needs a value"},
        {{"address"}, "HEX", "--address needs a value"},
        {{"o", "output"}, "FILE", "-o needs a value"},
        {{"force"}, {}, {}},
    };
    const CommandLineWords given =
        ReadCommandLine(table, WordsOf(words), false, "unknown option '%1'");
    problem = given.Problem;
    if (!problem.empty()) return false;
    // An image is the one positional word; a missing image is refused after the options are read.
    if (given.Positional.size() > 1) {
        problem = "more than one image given";
        return false;
    }
    // All four header values are needed. Note and format may be left out and then come back empty
    // from Last.
    if (!given.Has("model") || !given.Has("version") || !given.Has("min-hardware") ||
        !given.Has("family")) {
        problem = "--model, --version, --min-hardware and --family are all needed";
        return false;
    }
    request.Header.ModelCode = given.Last("model");
    request.Header.Version = given.Last("version");
    request.Header.MinHardware = given.Last("min-hardware");
    request.Header.Family = given.Last("family");
    request.Header.Note = given.Last("note");
    request.Format = given.Last("format");
    // Address is set only when given, so the request keeps its own default otherwise.
    if (given.Has("address")) request.Address = given.Last("address");
    request.Output = given.Last("output");
    request.Force = given.Has("force");
    if (!given.Positional.isEmpty()) request.Input = given.Positional.first().toStdString();
    // Both the image and -o must be present, so a make without either is refused even when the
    // header options are complete.
    if (request.Input.empty() || request.Output.empty()) {
        problem = "an image and -o FILE are needed";
        return false;
    }
    return true;
}
