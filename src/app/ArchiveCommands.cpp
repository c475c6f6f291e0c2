/*
 * Runs the headless "archive" commands. RunArchiveCommand parses the words after "archive" into
 * ParsedArchiveArgs, refuses options that do not belong to the chosen command, and hands control
 * to one Run function per command. With --archive, the listings read the fleet on the archive
 * server; every other command opens the local archive, and only after the downloads that earlier
 * runs held in the data folder have been archived. Results go to out and messages to err, texts
 * from devices and files pass through Tell to be escaped, and each Run function returns the
 * process exit code. ArchiveHeadlessDownload archives a finished download, keeps it in the data
 * folder when that fails, and sends it on when a server is named.
 */
#include "app/ArchiveCommands.h"

#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "app/ArchiveCommandTexts.h"
#include "app/CommandLineTable.h"
#include "app/UpdateHistoryCommand.h"
#include "app/headless/ConsoleUi.h"
#include "app/headless/HeadlessRun.h"
#include "archive/Archive.h"
#include "archive/ArchiveExport.h"
#include "archive/ArchiveHeldDownloads.h"
#include "archive/ArchiveHeldTexts.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveIntegrityTexts.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSelectionGrid.h"
#include "archive/ArchiveSend.h"
#include "archive/ArchiveServerTexts.h"
#include "archive/ArchiveShownValues.h"
#include "archive/ArchiveStore.h"
#include "archive/ArchiveVerify.h"
#include "archive/FleetConflicts.h"
#include "archive/FleetRetention.h"
#include "archive/FleetServerSetup.h"
#include "archive/RetentionRun.h"
#include "archive/RetentionTexts.h"
#include "config/Models.h"
#include "config/Settings.h"
#include "core/SafeFileWrite.h"
#include "core/SharedState.h"
#include "core/TerminalText.h"
#include "core/Utf8Path.h"
#include "firmware/FirmwareStore.h"
#include "platform/SystemClock.h"
#include "results/CalibrationStatus.h"
#include "results/ResultsFormat.h"
#include "search/UpdateConversation.h"

namespace {

// ArchiveUsage puts the option lines of ArchiveOptions after this head, under its "Filters"
// heading, and adds the tail.
const char* const kArchiveUsageHead =
    "Usage: brevalon-cli [--archive URL] archive devices [--format table|csv|json] [--hidden]\n"
    "       brevalon-cli [--archive URL] archive records [FILTERS] [--format table|csv|json]\n"
    "       brevalon-cli [--archive URL] archive export [FILTERS] [-o FILE] [--force]\n"
    "                                   [--format csv|text]\n"
    "                                   [--separator C|locale] [--decimal C]\n"
    "       brevalon-cli archive import FILE|FOLDER...\n"
    "       brevalon-cli archive verify RESULTS-FILE\n"
    "       brevalon-cli --archive URL archive sync\n"
    "       brevalon-cli --archive URL archive setup-server\n"
    "       brevalon-cli [--archive URL] archive history [--device SERIAL]\n"
    "                                   [--format table|csv|json]\n"
    "       brevalon-cli [--archive URL] archive delete --before YYYY-MM-DD | --device SERIAL\n"
    "                                   [--yes] [--include-unsent]\n"
    "       brevalon-cli --archive URL archive delete --before YYYY-MM-DD --on-server\n"
    "                                   [--yes]\n"
    "\n"
    "The archive keeps every download and imported results file: archive.sqlite in\n"
    "the data folder. A download is archived after its results file is written\n"
    "(download --no-archive skips it). With --archive URL, devices, records, export\n"
    "and history read the fleet on the archive server instead (every PC's downloads,\n"
    "a page at a time), with the site and PC that sent each record.\n"
    "\n"
    "Filters (records, export):\n";

// The exit codes listed here are the Exit values that the Run functions below return.
const char* const kArchiveUsageTail =
    "\n"
    "The result of a test is alcohol (its shown reading is above zero, or it says\n"
    "Alcohol), trace (the device measured alcohol below the display's resolution:\n"
    "a raw reading above zero shown as zero or as No Alcohol, drawn red in the\n"
    "results window) or none. Records imported from results files hold only the\n"
    "shown values: they are alcohol or none, and their raw reading is empty.\n"
    "records and export list it in the column result (alcohol, trace, none) and\n"
    "the device's raw reading in the column raw_reading.\n"
    "\n"
    "devices lists model, serial, firmware, last download, records and calibration\n"
    "state (due, soon, overdue, unknown), then the current firmware for the device's\n"
    "model as the firmware store holds it (nothing fetched) and whether the device's\n"
    "firmware is older (update available), current, or unknown (no stored firmware\n"
    "for the model, or versions not comparable); --hidden includes hidden devices.\n"
    "export writes the spreadsheet table (one title row, ISO dates, the reading as a\n"
    "number with its unit in a column of its own) to FILE or standard output;\n"
    "--separator (default ,; 'tab', 'comma' or 'semicolon' name those) and --decimal\n"
    "(default .) choose the field separator and decimal mark; --separator locale\n"
    "takes both from the user's locale (; where the decimal mark is ,).\n"
    "export --format text writes the results file of one device instead (choose it\n"
    "with --device when the archive holds several), its records in the order the\n"
    "device gave them.\n"
    "import takes results files and the results files of folders; files imported\n"
    "before are skipped. A file is imported whole or not at all: one with rows whose\n"
    "counter, date or time cannot be read is refused, each such row named by its\n"
    "line, and is taken once mended.\n"
    "Texts from devices and files are shown with their control characters escaped\n"
    "in tables and messages, and in csv and json when they go to a terminal.\n"
    "history lists every firmware update run: when, the device, from which version\n"
    "to which, the outcome (updated, updated-in-update-mode, failed, interrupted,\n"
    "no-answer), the failing step, and the code file with its SHA-256.\n"
    "delete removes the records taken before a day (that day is kept), or every\n"
    "record of one device, from the local archive, and writes who and when into the\n"
    "archive's log. Without --yes it only says what it would delete. With an archive\n"
    "server (--archive, or the one in the settings) it first sends what the server\n"
    "does not hold, and deletes nothing while any of the records is not on it or the\n"
    "server cannot be reached; --include-unsent deletes them all the same.\n"
    "delete --on-server deletes the records taken before the day from the archive\n"
    "server itself (its owner or a brevalon_admin login): whole months at once, the\n"
    "conflicts of those records with them, logged on the server.\n"
    "verify checks a results file against the download it was saved from: every\n"
    "row an archived record with the same values (test mode, result, date, time;\n"
    "the words of any language file mean the same), each row once, in the order\n"
    "the device gave them, all rows of the download, and the header's device values\n"
    "(type, serial, firmware, calibration date and cycle, language, unit) as they\n"
    "were at that download. It names the download (when, which PC) and says\n"
    "\"match\", \"incomplete\" (with the missing counters) or \"differs\" (with the\n"
    "rows and header values that differ).\n"
    "sync sends the downloads the archive server does not hold yet to the server\n"
    "that --archive names (a PostgreSQL URL, e.g.\n"
    "postgresql://user@host:5432/fleet?sslmode=require; the password comes from the\n"
    "PostgreSQL password file). With --archive, download sends after archiving too.\n"
    "setup-server, run once by the server's owner (again after an update of the\n"
    "program), makes or updates the archive on the server and the group roles\n"
    "brevalon_sender (sends and reads; cannot change or delete a record),\n"
    "brevalon_reader (reads only) and brevalon_admin (everything), and prints the\n"
    "SQL that gives a PC a login of its own in one of them.\n"
    "\n"
    "Exit codes: 0 done (verify: match), 2 usage, 5 export not written, 15 archive\n"
    "cannot be used (setup-server: the archive server was not set up), 16 verify:\n"
    "differs, 17 verify: not a results file or its device is not archived, 18\n"
    "sync: not everything was sent, 19 import: some files were refused, 22 verify:\n"
    "incomplete, 25 delete: nothing deleted (not confirmed with --yes, or records\n"
    "not on the archive server), 26 sync: sent, but records arrived with other\n"
    "values than the server held (both are kept and named); verify with --archive:\n"
    "the file matches, but the server holds other versions of records of its\n"
    "device.\n";

// A message as it goes to the terminal: the file names, serial numbers and
// reasons in it come from files and devices.
// A message of one or more lines: each line as it goes to the terminal (texts
// from devices and files escaped), the line ends kept.
void Tell(std::ostream& err, const std::string& message) {
    // Each '\n' ends one piece, and the last piece runs to the end of the text. Every piece gets a
    // line end of its own, so "a\n" prints "a" and then an empty line, while "a" alone still ends
    // with a newline.
    size_t from = 0;
    for (;;) {
        const size_t end = message.find('\n', from);
        err << TerminalText(message.substr(from, end - from)) << '\n';
        if (end == std::string::npos) break;
        from = end + 1;
    }
}

// Opening the local archive: while another program holds it, the wait is
// told on err.
ArchiveOptions ToldWaiting(const SharedState& s, std::ostream& err) {
    ArchiveOptions options;
    // The lambda keeps references to s and err, so the options must not outlive them. The flush
    // shows the waiting message while the archive is still being waited for, not after.
    options.Waiting = [&s, &err](const std::string& name) {
        Tell(err, FillFormat(Text(s.Texts, kArchiveWaiting), {name}));
        err << std::flush;
    };
    return options;
}

// Archives what earlier runs held in the data folder, and says so when there
// was something.
void KeepHeldDownloadsTelling(const SharedState& s, const std::filesystem::path& dataFolder,
                              std::ostream& err) {
    // Kept counts downloads that were archived now, and Left counts those still held; each count
    // is reported only when it is above zero.
    const HeldDownloadsKept held = KeepHeldDownloads(dataFolder, s.Texts, ToldWaiting(s, err));
    if (held.Kept > 0)
        Tell(err, FillFormat(Text(s.Texts, kHeldDownloadsArchived), {std::to_string(held.Kept)}));
    if (held.Left > 0)
        Tell(err,
             FillFormat(Text(s.Texts, kHeldDownloadsLeft),
                        {std::to_string(held.Left), HeldDownloadsFolder(dataFolder).string()}));
}

// Returns null after telling the reason on err; callers then return ExitArchiveUnusable.
std::unique_ptr<Archive> OpenLocal(const SharedState& s, const std::filesystem::path& dataFolder,
                                   std::ostream& err) {
    ArchiveError error;
    const ArchiveOptions options = ToldWaiting(s, err);
    auto archive = Archive::Open(ArchiveFileIn(dataFolder), error, options);
    if (!archive) Tell(err, ArchiveErrorText(s.Texts, error));
    return archive;
}

// Sends what the server does not hold: ExitOk, ExitSendFailed when something
// stayed unsent, ExitSendConflicts when records arrived with other values.
int SendToServer(const SharedState& s, Archive& local, const std::string& server, std::ostream& out,
                 std::ostream& err) {
    const ArchiveSendOutcome sent =
        SendToArchiveServer(local, server, s.Texts, ArchiveSiteSetting(s.SettingsFile));
    // The report goes to err when something failed or when records arrived with values that differ
    // from the server's, and to out otherwise.
    Tell(sent.Problem || !sent.Report.Conflicts.empty() ? err : out, sent.Text);
    // Something left unsent outweighs conflicts: exit 18 before 26.
    if (!sent.AllSent()) return ExitSendFailed;
    return sent.Report.Conflicts.empty() ? int(ExitOk) : int(ExitSendConflicts);
}

bool ParseDate(const std::string& text, TDate& date) {
    int y = 0, m = 0, d = 0;
    char rest = 0;
    // The length must be exactly 10 and sscanf must fill exactly three fields, so a %c match means
    // trailing text. "2024-03-09" passes, while "2024-3-9xx" fills four fields and fails.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3)
        return false;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                    std::chrono::day(unsigned(d))};
    // Refuses dates that do not exist, such as 2023-02-29 or month 13.
    if (!ymd.ok()) return false;
    date = TDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
    return true;
}

std::optional<ArchiveUnit> UnitOfWord(const std::string& word) {
    // The units' own names come first, then a few other spellings; anything else is not a unit.
    for (ArchiveUnit u : {ArchiveUnit::MgL, ArchiveUnit::Ug100ml, ArchiveUnit::Percent,
                          ArchiveUnit::PerMille, ArchiveUnit::Mg100ml})
        if (word == UnitName(u)) return u;
    if (word == "percent") return ArchiveUnit::Percent;
    if (word == "mg/L" || word == "mgl") return ArchiveUnit::MgL;
    return std::nullopt;
}

// Filled by ParseArgs, checked against the command by RunArchiveCommand, and read by the Run
// functions. Command is the first positional word and Operands holds the rest.
struct ParsedArchiveArgs {
    std::string Command;
    std::vector<std::string> Operands;
    std::vector<std::string> Serials;
    ArchiveRecordFilter Filter;
    std::string Format = "table";
    std::string Output;
    bool Force = false;
    bool Hidden = false;
    bool ResultGiven = false;  // --result or --alcohol, even when they leave every result
    ArchiveCsvStyle Style;
    bool LocaleStyle = false;  // --separator locale
    bool DecimalGiven = false;
    std::string Server;
    bool Help = false;
    std::optional<TDate> Before;  // delete
    bool Yes = false;
    bool IncludeUnsent = false;
    bool OnServer = false;  // delete on the archive server itself
    // Standard output is a terminal: csv and json show device texts escaped.
    bool Terminal = false;
};

// The options of the archive commands; the filters are listed in the usage.
const CommandLineTable& ArchiveOptions() {
    // Built once, on first use. Each entry gives the option's names, the placeholder for its
    // value, the message when the value is missing and, for some, a help line.
    static const CommandLineTable table = {
        {{"device"},
         "SERIAL",
         "--device needs a serial number",
         "only this device (may be given more than once)"},
        {{"from"}, "YYYY-MM-DD", "--from needs a date YYYY-MM-DD", "tests on or after this day"},
        {{"to"}, "YYYY-MM-DD", "--to needs a date YYYY-MM-DD", "tests on or before this day"},
        {{"result"},
         "alcohol|trace|none",
         "--result needs alcohol, trace or none",
         "tests with this result; several as a comma list\n"
         "(--result trace,alcohol) or given more than once"},
        {{"alcohol"},
         "yes|no",
         "--alcohol needs yes or no",
         "yes: --result alcohol; no: --result none,trace"},
        {{"mode"}, "active|quick|passive", "--mode needs active, quick or passive", ""},
        {{"unit"},
         "mg/l|ug/100ml|%|permille|mg/100ml",
         "--unit needs mg/l, ug/100ml, %, permille or mg/100ml",
         ""},
        {{"text"}, "TEXT", "--text needs a text", "the record's free text holds TEXT"},
        {{"site"},
         "SITE",
         "--site needs a site name",
         "tests brought by a download from this site (the\n"
         "fleet on the archive server: with --archive)"},
        {{"pc"},
         "PC",
         "--pc needs a PC name",
         "tests brought by a download this PC archived (on the\n"
         "archive server: the PC that sent it)"},
        {{"format"}, "FORMAT", "--format needs table, csv or json"},
        {{"o", "output"}, "FILE", "-o needs a file name"},
        {{"force"}, {}, {}},
        {{"hidden"}, {}, {}},
        {{"separator"}, "C", "--separator needs a character"},
        {{"decimal"}, "C", "--decimal needs . or ,"},
        {{"archive"}, "URL", "--archive needs a server address"},
        {{"before"}, "YYYY-MM-DD", "--before needs a date YYYY-MM-DD"},
        {{"yes"}, {}, {}},
        {{"include-unsent"}, {}, {}},
        {{"on-server"}, {}, {}},
        {{"h", "help"}, {}, {}},
    };
    return table;
}

std::string ArchiveUsage() {
    return kArchiveUsageHead + OptionHelpLines(ArchiveOptions(), 21) + kArchiveUsageTail;
}

// Reads the words after "archive"; the problem in words when they are wrong.
std::string ParseArgs(const std::vector<std::string>& args, ParsedArchiveArgs& p) {
    // Options may appear anywhere among the words; unknown ones become Problem.
    const CommandLineWords given =
        ReadCommandLine(ArchiveOptions(), WordsOf(args), false, "unknown option '%1'");
    // Read before Problem is returned, so RunArchiveCommand can honour --help even when another
    // word is wrong.
    p.Help = given.Has("help");
    if (!given.Problem.empty()) return given.Problem;
    for (const std::string& serial : given.All("device")) {
        if (serial.empty()) return "--device needs a serial number";
        p.Serials.push_back(serial);
    }
    // Each of --from and --to may be repeated; the last valid one wins, and any bad one fails the
    // whole line.
    for (const char* bound : {"from", "to"})
        for (const std::string& v : given.All(bound)) {
            TDate date;
            if (!ParseDate(v, date)) return "--" + std::string(bound) + " needs a date YYYY-MM-DD";
            (bound == std::string("from") ? p.Filter.From : p.Filter.To) = date;
        }
    // Several --result add up; --alcohol narrows what they leave.
    std::vector<TestResult> results;
    for (const std::string& v : given.All("result"))
        if (!ParseResultNames(v, results)) return "--result needs alcohol, trace or none";
    // No --result means all three, so --alcohol alone narrows from the full set.
    if (results.empty()) results = {TestResult::Alcohol, TestResult::Trace, TestResult::None};
    for (const std::string& v : given.All("alcohol")) {
        if (v != "yes" && v != "no") return "--alcohol needs yes or no";
        // Keeps Alcohol for "yes" and the other two for "no". For example, --result trace,alcohol
        // --alcohol no leaves {Trace}, and --result none --alcohol yes leaves nothing, which is
        // refused below.
        std::erase_if(results,
                      [&](TestResult r) { return (r == TestResult::Alcohol) != (v == "yes"); });
    }
    if (results.empty()) return "--alcohol and --result leave no result to list";
    // All three results left means no result filter at all, so Filter.Results stays unset.
    if (results.size() < 3) p.Filter.Results = results;
    // Recorded separately because Filter.Results can stay unset even when a result option was
    // given, for example --result alcohol,trace,none; the option-fit checks still see it.
    p.ResultGiven = given.Has("result") || given.Has("alcohol");
    for (const std::string& v : given.All("mode")) {
        if (v == "active")
            p.Filter.Mode = ArchiveTestMode::Active;
        else if (v == "quick")
            p.Filter.Mode = ArchiveTestMode::Quick;
        else if (v == "passive")
            p.Filter.Mode = ArchiveTestMode::Passive;
        else
            return "--mode needs active, quick or passive";
    }
    for (const std::string& v : given.All("unit")) {
        if (!UnitOfWord(v)) return "--unit needs mg/l, ug/100ml, %, permille or mg/100ml";
        // Already checked on the line above, so the optional always holds a unit here; the last
        // --unit wins.
        p.Filter.Unit = UnitOfWord(v);
    }
    for (const std::string& v : given.All("text")) {
        if (v.empty()) return "--text needs a text";
        p.Filter.Text = v;
    }
    for (const std::string& v : given.All("site")) {
        if (v.empty()) return "--site needs a site name";
        p.Filter.Site = v;
    }
    for (const std::string& v : given.All("pc")) {
        if (v.empty()) return "--pc needs a PC name";
        p.Filter.PcName = v;
    }
    for (const std::string& v : given.All("format")) {
        // "text" is accepted here, and the check at the end limits it to export.
        if (v != "table" && v != "csv" && v != "json" && v != "text")
            return "--format needs table, csv or json (export: csv or text)";
        p.Format = v;
    }
    for (const std::string& v : given.All("output")) {
        if (v.empty()) return "-o needs a file name";
        p.Output = v;
    }
    p.Force = given.Has("force");
    p.Hidden = given.Has("hidden");
    for (std::string v : given.All("separator")) {
        // The last --separator decides: "locale" defers the choice to the end of the function, and
        // a later character turns locale off again.
        p.LocaleStyle = v == "locale";
        if (p.LocaleStyle) continue;
        if (v == "tab" || v == "\\t") v = "\t";
        if (v == "comma") v = ",";
        if (v == "semicolon") v = ";";
        // A quote or a line end cannot serve as a CSV field separator. Names such as "tab" have
        // already become one character.
        if (v.size() != 1 || v[0] == '"' || v[0] == '\r' || v[0] == '\n')
            return "--separator needs one character (or tab)";
        p.Style.Separator = v[0];
    }
    for (const std::string& v : given.All("decimal")) {
        if (v != "." && v != ",") return "--decimal needs . or ,";
        p.Style.Decimal = v[0];
        p.DecimalGiven = true;
    }
    for (const std::string& v : given.All("archive")) {
        if (v.empty()) return "--archive needs a server address";
        p.Server = v;
    }
    for (const std::string& v : given.All("before")) {
        TDate date;
        if (!ParseDate(v, date)) return "--before needs a date YYYY-MM-DD";
        p.Before = date;
    }
    p.Yes = given.Has("yes");
    p.IncludeUnsent = given.Has("include-unsent");
    p.OnServer = given.Has("on-server");
    for (const QString& word : given.Positional) {
        // The first positional word is the command, and every later one is an operand such as a
        // file or folder.
        if (p.Command.empty())
            p.Command = word.toStdString();
        else
            p.Operands.push_back(word.toStdString());
    }
    if (p.LocaleStyle) {
        // In a locale whose decimal mark is ',', this gives ';' between fields and ',' in numbers;
        // elsewhere it gives ',' and '.'. An explicit --decimal keeps its own mark.
        const bool comma = QLocale().decimalPoint() == QStringLiteral(",");
        p.Style.Separator = comma ? ';' : ',';
        if (!p.DecimalGiven) p.Style.Decimal = comma ? ',' : '.';
    }
    // For example, "--separator comma --decimal ," would make numbers unreadable in the table.
    if (p.Style.Separator == p.Style.Decimal) return "--separator and --decimal must differ";
    if (p.Format == "text" && p.Command != "export") return "--format text is for export";
    return {};
}

// The filter's devices from their serials; false when none of them is archived
// (then nothing matches).
bool ResolveDevices(const SharedState& s, Archive& archive, ParsedArchiveArgs& p, std::ostream& err,
                    ArchiveError& error) {
    // Without --device the filter is not narrowed by device.
    if (p.Serials.empty()) return true;
    // Passes true where RunDevices passes --hidden, so hidden devices are matched too.
    const auto devices = ArchiveDevices(archive, CalendarDateOf(SystemClock().Now()), true, error);
    if (error.Failed()) return false;
    for (const auto& serial : p.Serials) {
        bool found = false;
        // Every device row with this serial adds its id, so one serial can select more than one
        // device.
        for (const auto& d : devices)
            if (d.Serial == serial) {
                p.Filter.DeviceIds.push_back(d.Id);
                found = true;
            }
        if (!found) Tell(err, FillFormat(Text(s.Texts, kCliUnknownSerial), {serial}));
    }
    // False either on a failure (error is set, and callers test it first) or when no serial was
    // found, in which case callers read no records.
    return !p.Filter.DeviceIds.empty();
}

// Records read from the archive at a time by the listings and exports.
constexpr int kRecordPage = 5000;

// Every record of the filter by device, date and time, read page by page on
// the device's index (never with an offset that the database must count
// through).
std::vector<ArchiveRecordRow> AllRecords(Archive& archive, const ArchiveRecordFilter& filter,
                                         ArchiveError& error) {
    std::vector<ArchiveRecordRow> all;
    ForEachArchiveRecordPage(
        archive, filter, kRecordPage,
        [&all](std::vector<ArchiveRecordRow>&& page) {
            std::move(page.begin(), page.end(), std::back_inserter(all));
            // Returning true asks for the next page.
            return true;
        },
        error);
    // On a failure no partial list is returned.
    if (error.Failed()) all.clear();
    return all;
}

// Reports the archive's failure on err and returns exit code 15.
int ArchiveFailed(const SharedState& s, const ArchiveError& error, std::ostream& err) {
    Tell(err, ArchiveErrorText(s.Texts, error));
    return ExitArchiveUnusable;
}

int RunRecords(const SharedState& s, Archive& archive, ParsedArchiveArgs& p, std::ostream& out,
               std::ostream& err) {
    ArchiveError error;
    // The fleet's records name the site and PC that sent them.
    const bool fleet = archive.Dialect() == ArchiveDialect::Postgres;
    const bool any = ResolveDevices(s, archive, p, err, error);
    if (error.Failed()) return ArchiveFailed(s, error, err);
    // A csv table for standard output goes out page by page as it is read: a
    // fleet's records never sit in memory whole.
    const bool toStandardOutput = p.Output.empty() || p.Output == "-";
    // records writes CSV only with --format csv. For export, any format but text that goes to
    // standard output is CSV: "archive export" with no -o and the default "table" format lands
    // here.
    const bool csvOut =
        p.Command == "records" ? p.Format == "csv" : p.Format != "text" && toStandardOutput;
    if (csvOut) {
        out << RecordsCsvTitle(p.Style, fleet);
        // With no matching device, only the title row is written.
        if (any)
            ForEachArchiveRecordPage(
                archive, p.Filter, kRecordPage,
                [&](std::vector<ArchiveRecordRow>&& page) {
                    out << RecordsCsvLines(page, p.Style, fleet);
                    // A failed stream, for example a closed pipe, stops further reading.
                    return static_cast<bool>(out);
                },
                error);
        if (error.Failed()) return ArchiveFailed(s, error, err);
        return ExitOk;
    }
    if (p.Command == "records" && p.Format == "json") {
        // The array's objects page by page: each page's array without its
        // brackets, the pages joined by the comma between two objects.
        const auto shown = [&](const std::string& json) {
            return p.Terminal ? TerminalJson(json) : json;
        };
        bool first = true;
        if (any)
            ForEachArchiveRecordPage(
                archive, p.Filter, kRecordPage,
                [&](std::vector<ArchiveRecordRow>&& page) {
                    const std::string json = RecordsJson(page, fleet);  // "[\n...\n]\n"
                    // Cuts the 2-character "[\n" and the 3-character "\n]\n" from each page, so
                    // "[\n{a}\n]\n" yields "{a}". Pages after the first are joined by ",\n".
                    out << (first ? "[\n" : ",\n") << shown(json.substr(2, json.size() - 5));
                    first = false;
                    return static_cast<bool>(out);
                },
                error);
        if (error.Failed()) return ArchiveFailed(s, error, err);
        // When no page arrived, RecordsJson's own empty array is written whole; otherwise only the
        // closing bracket.
        out << (first ? shown(RecordsJson({}, fleet)) : std::string("\n]\n"));
        return ExitOk;
    }
    std::vector<ArchiveRecordRow> rows;
    // A csv export to a file is made page by page as its text: the records
    // themselves are not kept.
    const bool csvToFile = p.Command == "export" && p.Format != "text";
    std::string table;
    size_t exported = 0;
    // Only an export to a file reaches this branch: a CSV export to standard output was handled
    // above.
    if (csvToFile) {
        table = RecordsCsvTitle(p.Style, fleet);
        if (any)
            ForEachArchiveRecordPage(
                archive, p.Filter, kRecordPage,
                [&](std::vector<ArchiveRecordRow>&& page) {
                    table += RecordsCsvLines(page, p.Style, fleet);
                    exported += page.size();
                    return true;
                },
                error);
    } else if (any) {
        // The text export and the readable table need every row at once.
        rows = AllRecords(archive, p.Filter, error);
    }
    if (error.Failed()) return ArchiveFailed(s, error, err);
    if (p.Command == "export") {
        if (p.Format == "text") {
            // The results file format holds the records of one device.
            std::set<std::string> serials;
            for (const ArchiveRecordRow& r : rows) serials.insert(r.Serial);
            // No rows at all also land here, as "0 devices", and the command exits with 5.
            if (serials.size() != 1) {
                Tell(err, FillFormat(Text(s.Texts, kCliExportOneDevice),
                                     {std::to_string(serials.size())}));
                return ExitFileNotWritten;
            }
            // In the order the device gave them, as in the file of a download
            // (records are numbered as they are archived, a download row by row).
            std::stable_sort(
                rows.begin(), rows.end(),
                [](const ArchiveRecordRow& a, const ArchiveRecordRow& b) { return a.Id < b.Id; });
            const std::tm now = SystemClock().Now();
            TAlcoholInformation info;
            for (const ArchiveDeviceRow& d :
                 ArchiveDevices(archive, CalendarDateOf(now), true, error))
                if (d.Serial == *serials.begin()) info = DeviceInformationOf(d);
            if (error.Failed()) return ArchiveFailed(s, error, err);
            table = WriteResultsText(GridOfRecords(rows, s.Texts), info, now);
            exported = rows.size();
        }
        if (p.Output.empty() || p.Output == "-") {
            if (p.Terminal && p.Format == "text") {
                // The results file's CR LF line ends, without a CR to show.
                std::string lines;
                // The CRs are dropped before escaping, or they would show as escaped characters on
                // the terminal.
                for (char c : table)
                    if (c != '\r') lines += c;
                table = TerminalText(lines, true);
            }
            out << table;
            return ExitOk;
        }
        FileWriteOptions options;
        // Without --force an existing file is kept and reported below; with it, the file is
        // replaced.
        if (!p.Force) options.existing = FileWriteOptions::Existing::Keep;
        const FileWriteResult written = WriteFileSafely(PathFromUtf8(p.Output), table, options);
        // Tested before the general failure, so an existing file gets its own message, the one
        // naming --force.
        if (written.Exists) {
            Tell(err, FillFormat(Text(s.Texts, kCliExportExists), {p.Output}));
            return ExitFileNotWritten;
        }
        if (!written) {
            Tell(err, FillFormat(Text(s.Texts, kCliExportNotWritten), {p.Output, written.Failure}));
            return ExitFileNotWritten;
        }
        // The confirmation goes to err, like every other message here.
        Tell(err, FillFormat(Text(s.Texts, kCliExported), {std::to_string(exported), p.Output}));
        return ExitOk;
    }
    // The readable table aligns its columns to every row.
    out << RecordsTable(rows, fleet);
    return ExitOk;
}

// The current firmware of each listed device's model, read from the firmware
// store without making it the program's current firmware and without the network.
ArchiveCurrentFirmware CurrentFirmwareOfModels(const SharedState& s,
                                               const std::vector<ArchiveDeviceRow>& devices) {
    ArchiveCurrentFirmware current;
    current.UpToDate = [](const std::string& running, const std::string& offered) {
        // Used to decide whether a device's firmware is older than the stored version.
        return FirmwareUpToDate(running, offered);
    };
    for (const auto& d : devices) {
        // One store lookup per model. Models with no stored firmware stay out of the map.
        if (current.VersionOfModel.count(d.Model)) continue;
        if (const auto version = StoredFirmwareVersion(s.Firmware, ModelTypeOf(d.Model)))
            current.VersionOfModel[d.Model] = *version;
    }
    return current;
}

int RunDevices(const SharedState& s, Archive& archive, const ParsedArchiveArgs& p,
               std::ostream& out, std::ostream& err) {
    ArchiveError error;
    const auto devices =
        ArchiveDevices(archive, CalendarDateOf(SystemClock().Now()), p.Hidden, error);
    if (error.Failed()) return ArchiveFailed(s, error, err);
    const ArchiveCurrentFirmware current = CurrentFirmwareOfModels(s, devices);
    // Only JSON is escaped here when the output is a terminal; the CSV style carries its own
    // Terminal flag, set in RunArchiveCommand.
    if (p.Format == "json")
        out << (p.Terminal ? TerminalJson(DevicesJson(devices, current))
                           : DevicesJson(devices, current));
    else if (p.Format == "csv")
        out << DevicesCsv(devices, p.Style, current);
    else
        out << DevicesTable(devices, current);
    return ExitOk;
}

int RunImport(const SharedState& s, Archive& archive, const ParsedArchiveArgs& p, std::ostream& out,
              std::ostream& err) {
    std::vector<std::filesystem::path> paths;
    for (const auto& operand : p.Operands) paths.push_back(PathFromUtf8(operand));
    // A file may have been saved on a PC set to another language.
    const std::vector<TextTable> languageTables = LanguageTablesIn(s.ProgramFolder);
    const ShownValueWords languages = ShownValueWordsOf(languageTables);
    const ArchiveImportSummary summary = ImportResultsFiles(
        archive, paths, s.Texts, CurrentOrigin(),
        [&](int done, int total, const std::string& file) {
            // The last call says that all files are done: no file to name.
            if (done == total) return true;
            Tell(err, FillFormat(Text(s.Texts, kCliImportProgress),
                                 {std::to_string(done + 1), std::to_string(total), file}));
            return true;
        },
        &languages);
    // Only refused or failed files are named, each followed by its unreadable rows.
    for (const auto& file : summary.PerFile)
        if (file.Result == ArchiveImportedFile::Outcome::Refused ||
            file.Result == ArchiveImportedFile::Outcome::Failed) {
            Tell(err, FillFormat(Text(s.Texts, kCliImportRefused), {file.File, file.Reason}));
            for (const auto& row : file.UnreadableRows) Tell(err, row.Text);
        }
    // The summary is printed even when the archive failed part way.
    out << ImportSummaryText(s.Texts, summary) << '\n';
    if (summary.Error.Failed()) return ArchiveFailed(s, summary.Error, err);
    // Any refused file gives exit 19, even when others were imported.
    return summary.Refused > 0 ? int(ExitImportRefused) : int(ExitOk);
}

int RunVerify(const SharedState& s, Archive& archive, const ParsedArchiveArgs& p, std::ostream& out,
              std::ostream& err) {
    // A file saved on a PC set to another language holds that language's words.
    std::vector<TextTable> languages = LanguageTablesIn(s.ProgramFolder);
    // The current language's words count as well as those of every language file found.
    languages.push_back(s.Texts);
    // Operands[0] exists because RunArchiveCommand requires exactly one operand for verify.
    const ArchiveVerification v = VerifyResultsFile(archive, PathFromUtf8(p.Operands[0]), s.Texts,
                                                    ShownValueWordsOf(languages));
    if (v.Error.Failed()) return ArchiveFailed(s, v.Error, err);
    for (const auto& line : VerificationLines(s.Texts, v)) Tell(out, line);
    // With a server, the versions of the device's records other PCs sent.
    bool conflicts = false;
    // The server is asked only when a server is named and the verification found the file's
    // device.
    if (!p.Server.empty() && !v.Serial.empty()) {
        std::string problem;
        if (auto server = OpenServerArchive(p.Server, s.Texts, problem)) {
            ServerProblem failure;
            const auto found = FleetConflicts(*server, v.Serial, 1000, failure);
            // A failure's detail becomes the problem told below.
            if (failure) problem = failure.Detail;
            if (!found.empty()) {
                conflicts = true;
                Tell(out, FillFormat(Text(s.Texts, kFleetConflictsOfDevice),
                                     {std::to_string(found.size()), v.Serial}));
                for (const ServerConflict& c : found) Tell(out, "  " + ConflictText(s.Texts, c));
            }
        }
        if (!problem.empty()) {
            // The file's own answer stands; that the server was not asked is
            // not a match with it.
            Tell(err, problem);
            // Only a match is changed to exit 15; any other verdict keeps its own code.
            if (v.Verdict() == VerifyVerdict::Match) return ExitArchiveUnusable;
        }
    }
    switch (v.Verdict()) {
        case VerifyVerdict::Match:
            // A match whose device has differing versions on the server exits with 26.
            return conflicts ? int(ExitSendConflicts) : int(ExitOk);
        case VerifyVerdict::Incomplete:
            return ExitVerifyIncomplete;
        case VerifyVerdict::Refused:
            return ExitVerifyRefused;
        case VerifyVerdict::Differs:
        case VerifyVerdict::Failed:
            break;
    }
    return ExitVerifyDiffers;
}

// Retention on the archive server itself: what it would delete (the
// planner's estimate) without --yes, else whole months and the rest row by row.
int RunServerDelete(const SharedState& s, const ParsedArchiveArgs& p, std::ostream& out,
                    std::ostream& err) {
    std::string problem;
    const std::unique_ptr<Archive> server = OpenServerArchive(p.Server, s.Texts, problem);
    if (!server) {
        Tell(err, problem);
        return ExitArchiveUnusable;
    }
    const std::string day = IsoDate(*p.Before);
    // Without --yes only a count is shown, and the command exits with 25.
    if (!p.Yes) {
        ArchiveRecordFilter before;
        const std::chrono::sys_days cut = std::chrono::year_month_day{
            std::chrono::year(p.Before->Year), std::chrono::month(p.Before->Month),
            std::chrono::day(p.Before->Day)};
        // The filter's To is inclusive and the day given is kept, so the count ends on the day
        // before: --before 2024-03-01 counts records up to 2024-02-29.
        const std::chrono::year_month_day last{cut - std::chrono::days(1)};
        before.To =
            TDate{int(last.year()), uint8_t(unsigned(last.month())), uint8_t(unsigned(last.day()))};
        ArchiveError error;
        const ArchiveRecordTally tally = TallyArchiveRecords(*server, before, error);
        if (error.Failed()) return ArchiveFailed(s, error, err);
        out << FillFormat(Text(s.Texts, kFleetWouldDelete),
                          {server->Name(), day, std::to_string(tally.Records)})
            << '\n';
        err << Text(s.Texts, kRetentionConfirmWithYes) << '\n';
        return ExitDeleteRefused;
    }
    const FleetDeletion gone = DeleteFleetRecordsBefore(*server, *p.Before, CurrentOrigin());
    // Any problem from the server also gives exit 25.
    if (gone.Problem) {
        Tell(err,
             ServerProblemText(s.Texts, ReadArchiveServerAddress(p.Server).Address, gone.Problem));
        return ExitDeleteRefused;
    }
    out << FillFormat(Text(s.Texts, kFleetDeleted),
                      {server->Name(), std::to_string(gone.RecordsDeleted), day,
                       std::to_string(gone.MonthsDropped)})
        << '\n';
    return ExitOk;
}

int RunDelete(const SharedState& s, Archive& archive, const ParsedArchiveArgs& p, std::ostream& out,
              std::ostream& err) {
    RetentionRequest request;
    // RunArchiveCommand guarantees exactly one of --before and a single --device, so front() is
    // safe here.
    if (p.Before)
        request.Scope.Before = p.Before;
    else
        request.Scope.Serial = p.Serials.front();
    // The server of the command line, or else the one the settings name.
    request.Server = !p.Server.empty() || s.SettingsFile.empty()
                         ? p.Server
                         : ArchiveServerSetting(s.SettingsFile);
    request.IncludeUnsent = p.IncludeUnsent;
    // Escaped because the scope can hold a serial number taken from a device.
    const std::string scope = TerminalText(RetentionScopeText(s.Texts, request.Scope));
    if (!p.Yes) {
        const RetentionCount count = PreviewRetention(archive, request);
        if (count.Error.Failed()) return ArchiveFailed(s, count.Error, err);
        // Nothing to delete ends with 0 even without --yes.
        if (count.Records == 0) {
            out << FillFormat(Text(s.Texts, kRetentionNothing), {archive.Name(), scope}) << '\n';
            return ExitOk;
        }
        out << FillFormat(Text(s.Texts, kRetentionWouldDelete),
                          {scope, archive.Name(), std::to_string(count.Records)})
            << '\n';
        if (count.Unsent > 0)
            out << FillFormat(Text(s.Texts, kRetentionUnsentKnown),
                              {std::to_string(count.Unsent), RetentionServerText(request.Server)})
                << '\n';
        err << Text(s.Texts, kRetentionConfirmWithYes) << '\n';
        return ExitDeleteRefused;
    }
    const RetentionOutcome outcome = RunRetention(archive, request, CurrentOrigin(), s.Texts);
    if (!outcome.ServerText.empty()) err << outcome.ServerText << '\n';
    if (outcome.Outcome == RetentionOutcome::Result::Failed)
        return ArchiveFailed(s, outcome.Error, err);
    RetentionRequest shown = request;
    // Only the copy used for the message is escaped; the request that ran keeps the serial as it
    // is.
    shown.Scope.Serial = TerminalText(shown.Scope.Serial);
    (outcome.Refused() ? err : out)
        << RetentionOutcomeText(s.Texts, shown, outcome, archive.Name()) << '\n';
    // A refusal, such as records not yet on the server, goes to err and gives 25.
    return outcome.Refused() ? int(ExitDeleteRefused) : int(ExitOk);
}

// Sets up the archive server named by --archive.
int RunSetupServer(const SharedState& s, const std::string& server, std::ostream& out,
                   std::ostream& err) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    // A malformed address is a usage error, exit 2; nothing is sent.
    if (read.Problem != AddressProblem::None) {
        Tell(err, ArchiveServerAddressProblem(server, s.Texts));
        return ExitUsage;
    }
    const FleetSetupReport report = SetUpArchiveServer(read.Address);
    // One line at a time: the server's words in it are escaped, the lines kept.
    const std::string text = FleetSetupText(s.Texts, read.Address, report);
    for (size_t at = 0; at <= text.size();) {
        // The line ends are taken from text and Tell adds one per line, so a text ending in '\n'
        // prints one last empty line.
        const size_t end = std::min(text.find('\n', at), text.size());
        Tell(report.Ok() ? out : err, text.substr(at, end - at));
        at = end + 1;
    }
    return report.Ok() ? int(ExitOk) : int(ExitArchiveUnusable);
}

}  // namespace

int RunArchiveCommand(SharedState& s, const std::filesystem::path& dataFolder,
                      const std::vector<std::string>& args, const std::string& server,
                      std::ostream& out, std::ostream& err, bool outIsTerminal) {
    // A bare "archive" prints the usage on err with exit 2; an explicit --help prints it on out
    // with 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << ArchiveUsage();
        return args.empty() ? ExitUsage : ExitOk;
    }
    ParsedArchiveArgs p;
    // The caller's server is set before parsing, so an --archive among the archive words replaces
    // it.
    p.Server = server;
    const std::string problem = ParseArgs(args, p);
    p.Terminal = outIsTerminal;
    // An export written to a file keeps every byte; only what is read on the
    // terminal is escaped.
    p.Style.Terminal = outIsTerminal && (p.Output.empty() || p.Output == "-");
    const auto usage = [&](const std::string& what) {
        err << "brevalon-cli: " << what << "\n\n" << ArchiveUsage();
        return ExitUsage;
    };
    // --help wins even when ParseArgs found a problem.
    if (p.Help) {
        out << ArchiveUsage();
        return ExitOk;
    }
    if (!problem.empty()) return usage(problem);
    const std::string& c = p.Command;
    const bool filters = !p.Serials.empty() || p.Filter.From || p.Filter.To || p.ResultGiven ||
                         p.Filter.Mode || p.Filter.Unit || !p.Filter.Text.empty() ||
                         !p.Filter.Site.empty() || !p.Filter.PcName.empty();
    if (c == "devices" || c == "records" || c == "export" || c == "sync" || c == "history" ||
        c == "setup-server") {
        if (!p.Operands.empty()) return usage(c + " takes no file names");
    } else if (c == "import") {
        if (p.Operands.empty()) return usage("import needs files or folders");
    } else if (c == "verify") {
        if (p.Operands.size() != 1) return usage("verify needs one results file");
    } else if (c == "delete") {
        if (!p.Operands.empty()) return usage("delete takes no file names");
        // Exactly one of --before and a single --device: both together give true == true, and
        // neither gives false == false, and both cases are refused, as are several --device and
        // any other filter.
        if (p.Before.has_value() == (p.Serials.size() == 1) || p.Serials.size() > 1 ||
            p.Filter.From || p.Filter.To || p.ResultGiven || p.Filter.Mode || p.Filter.Unit ||
            !p.Filter.Text.empty() || !p.Filter.Site.empty() || !p.Filter.PcName.empty())
            return usage("delete needs either --before YYYY-MM-DD or one --device SERIAL");
        if (p.OnServer && (!p.Before || p.Server.empty() || p.IncludeUnsent))
            return usage("delete --on-server needs --archive URL and --before YYYY-MM-DD");
    } else {
        return usage(c.empty() ? "archive needs a command" : "unknown archive command '" + c + "'");
    }
    // history takes --device alone.
    const bool onlyDevices = !p.Filter.From && !p.Filter.To && !p.ResultGiven && !p.Filter.Mode &&
                             !p.Filter.Unit && p.Filter.Text.empty() && p.Filter.Site.empty() &&
                             p.Filter.PcName.empty();
    if (filters && c != "records" && c != "export" && c != "delete" &&
        !(c == "history" && onlyDevices))
        return usage("the filters belong to the records and export commands");
    if ((!p.Output.empty() || p.Force) && c != "export")
        return usage("-o and --force belong to the export command");
    if ((p.Before || p.Yes || p.IncludeUnsent) && c != "delete")
        return usage("--before, --yes and --include-unsent belong to the delete command");
    // Tells the missing server through the language file and exits with 2, without the usage text.
    if ((c == "sync" || c == "setup-server") && p.Server.empty()) {
        err << Text(s.Texts, kCliNoServer) << '\n';
        return ExitUsage;
    }
    if (p.OnServer && c != "delete") return usage("--on-server belongs to the delete command");
    // The server's own: the local archive plays no part.
    if (c == "setup-server") return RunSetupServer(s, p.Server, out, err);
    if (c == "delete" && p.OnServer) return RunServerDelete(s, p, out, err);

    // Only the server knows where a download came from.
    if (!p.Filter.Site.empty() && p.Server.empty())
        return usage("--site reads the fleet on the archive server: give --archive URL");

    // With a server, the listings read the fleet on it, and the local archive
    // is left alone.
    if (!p.Server.empty() &&
        (c == "devices" || c == "records" || c == "export" || c == "history")) {
        std::string problem;
        const std::unique_ptr<Archive> fleet = OpenServerArchive(p.Server, s.Texts, problem);
        if (!fleet) {
            Tell(err, problem);
            return ExitArchiveUnusable;
        }
        if (c == "devices") return RunDevices(s, *fleet, p, out, err);
        if (c == "history")
            return RunUpdateHistory(s, *fleet, p.Serials, p.Format, p.Style, out, err, p.Terminal);
        return RunRecords(s, *fleet, p, out, err);
    }

    // Downloads an earlier run could not archive go in first.
    KeepHeldDownloadsTelling(s, dataFolder, err);
    auto archive = OpenLocal(s, dataFolder, err);
    if (!archive) return ExitArchiveUnusable;
    if (c == "devices") return RunDevices(s, *archive, p, out, err);
    if (c == "history")
        return RunUpdateHistory(s, *archive, p.Serials, p.Format, p.Style, out, err, p.Terminal);
    if (c == "records" || c == "export") return RunRecords(s, *archive, p, out, err);
    if (c == "import") return RunImport(s, *archive, p, out, err);
    if (c == "verify") return RunVerify(s, *archive, p, out, err);
    if (c == "delete") return RunDelete(s, *archive, p, out, err);
    // Every other command has returned above, so only sync reaches this line.
    return SendToServer(s, *archive, p.Server, out, err);
}

void ArchiveHeadlessDownload(SharedState& s, const std::filesystem::path& dataFolder,
                             const std::string& server, const DownloadPtr& download,
                             std::ostream& err) {
    // Held downloads go in before this one, so the archive receives them in the order they were
    // made.
    KeepHeldDownloadsTelling(s, dataFolder, err);
    std::unique_ptr<Archive> archive;
    const ArchiveDownload value{download, CurrentOrigin()};
    // On success, archive is left open for the send below.
    const ArchiveKeepResult kept = KeepDownload(dataFolder, value, &archive, ToldWaiting(s, err));
    if (!kept.Ok()) {
        Tell(err, ArchiveErrorText(s.Texts, kept.Stored.Error));
        // Not dropped: kept in the data folder for the next use of the archive.
        std::string failure;
        // The download is written to a file in the data folder; its path, or the reason it could
        // not be written, is told on err.
        if (const auto file = HoldDownload(dataFolder, value, failure))
            Tell(err, FillFormat(Text(s.Texts, kDownloadHeldInFile), {file->string()}));
        else
            Tell(err, FillFormat(Text(s.Texts, kDownloadNotHeld), {failure}));
        return;
    }
    Tell(err, FillFormat(Text(s.Texts, kept.Complete ? kCliArchived : kCliArchivedIncomplete),
                         {kept.ArchiveName, std::to_string(kept.Stored.NewRecords),
                          std::to_string(kept.Stored.Duplicates)}));
    // Both streams are err, so the send report never mixes with the download's output on out; the
    // exit code it returns is not used here.
    if (!server.empty() && archive) SendToServer(s, *archive, server, err, err);
}
