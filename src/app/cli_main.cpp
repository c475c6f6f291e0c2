// brevalon-cli: the headless front end. Finds the breathalyser on the serial
// ports (or the named ones, or the built-in virtual one), then prints its
// information, downloads its records into a results file, or updates its
// firmware.

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/ArchiveCommands.h"
#include "app/headless/ConsoleUi.h"
#include "app/headless/FirmwareCommands.h"
#include "app/headless/HeadlessRun.h"
#include "archive/ArchiveUpdateHistory.h"
#include "config/FileTexts.h"
#include "config/Startup.h"
#include "core/ProgramVersion.h"
#include "core/SharedState.h"
#include "core/Utf8Path.h"
#include "link/ReceiveRing.h"
#include "platform/DemoFirmware.h"
#include "platform/PlatformPaths.h"
#include "platform/QtComm.h"
#include "platform/QtPortLister.h"
#include "platform/QtWebAccess.h"
#include "platform/SystemClock.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileNames.h"
#include "results/report/PdfReport.h"
#include "search/FirmwareWiring.h"
#include "search/SearchTexts.h"
#include "sim/DemoDevice.h"
#include "sim/SimComm.h"

namespace {

const char* kUsage =
    "Usage: brevalon-cli [options] download [-o FILE] [--report FILE.pdf] [--force]\n"
    "                    [--no-archive]\n"
    "       brevalon-cli [options] info\n"
    "       brevalon-cli [options] update [--yes] [--accept-risk] [--code-file FILE]\n"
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
    "Options:\n"
    "  --port NAME     try only this serial port (may be given more than once)\n"
    "  --demo          use the built-in virtual breathalyser instead of serial ports\n"
    "  --timeout SECS  give up when no breathalyser answers within SECS (default 30)\n"
    "  -o FILE         download: results file name (.csv is added unless it has .csv\n"
    "                  or .xls); an existing file is refused before the search starts;\n"
    "                  report: the report's file name\n"
    "  --report FILE   download: also write the printed report (PDF) to FILE\n"
    "  --force         download, report: overwrite an existing results file or report\n"
    "  --yes           update: answer yes to its routine questions (without it the\n"
    "                  update stops at the first question)\n"
    "  --accept-risk   update: answer yes to the warning that firmware of another\n"
    "                  model could damage the breathalyser (--yes never does)\n"
    "  --code-file FILE  update: flash this firmware code file, for this run only\n"
    "                  (no web download; the firmware store keeps its own files)\n"
    "  --download-timeout SECS  firmware fetch, update: give a firmware download\n"
    "                  SECS (default 60) plus the time its size needs at 16 KiB/s\n"
    "  --no-archive    download: do not keep the download in the archive\n"
    "  --archive URL   download, archive: the shared archive server (PostgreSQL)\n"
    "                  that receives what the local archive has not sent yet\n"
    "  --version       print the program's version\n"
    "\n"
    "update checks the breathalyser's firmware against the current firmware, moves\n"
    "the breathalyser into its update mode (or prints how to do it by hand; the\n"
    "search for it then lasts --timeout seconds) and programs it.\n"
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
    "update: 0 updated, 9 already up to date,\n"
    "10 refused (model or hardware, or a model not known in update mode without\n"
    "--code-file), 11 failed, 12 stopped at a question (no --yes, or no --accept-risk\n"
    "for the damage warning), 20 interrupted: the run stopped after the erase (the\n"
    "breathalyser was unplugged or stopped answering), its firmware is incomplete;\n"
    "reconnect it and run update again. Every run is kept in the archive's update\n"
    "history (archive history).\n";

// Ports that are only the names given, for --demo.
struct NamedPorts : PortLister {
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "brevalon-cli: " << problem << "\n\n";
    std::cerr << kUsage;
    return ExitUsage;
}

// A report needs fonts, hence a GUI application; on the offscreen platform, as
// a terminal program opens no windows.
bool NeedsGui(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "report" || arg == "--report") return true;
    }
    return false;
}

std::string WriteReport(const std::string& file, const ResultsGrid& grid,
                        const TAlcoholInformation& device, const std::string& when, bool fromFile,
                        const TextTable& texts) {
    ReportContent content;
    content.Device = device;
    content.Grid = grid;
    content.FromFile = fromFile;
    content.When = when;
    SystemClock clock;
    content.Today = clock.Now();
    std::string failure;
    return WritePdfReport(file, content, texts, failure) ? std::string() : failure;
}

// brevalon-cli report: the report of a results file.
int RunReport(SharedState& s, const std::string& results, std::string output, bool force) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(PathFromUtf8(results), ignored)) {
        std::cerr << "brevalon-cli: no results file " << results << "\n";
        return ExitReportNotWritten;
    }
    ResultsGrid grid = ResultsGrid::Empty();
    std::string savedAt;
    const ResultsFileStatus read = ReadResultsFile(s, results, grid, &savedAt);
    if (read.Refusal == ResultsRefusal::NotResultsFile) {
        std::cerr << "brevalon-cli: " << results << " is not a results file\n";
        return ExitReportNotWritten;
    }
    if (!read.Accepted()) {
        std::cerr << "brevalon-cli: " << results << " was not read: "
                  << (read.Refusal == ResultsRefusal::NumberMissing
                          ? "its line \"" + read.Reason + "\" holds no number"
                          : read.Reason)
                  << "\n";
        return ExitReportNotWritten;
    }
    if (output.empty()) {
        output = results;
        const size_t dot = output.find_last_of('.');
        const size_t slash = output.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.resize(dot);
    }
    const std::string name = ReportFileName(output);
    if (!force && std::filesystem::exists(PathFromUtf8(name), ignored)) {
        std::cerr << "The report was not written to " << name
                  << " (it exists; use --force to overwrite).\n";
        return ExitReportNotWritten;
    }
    const std::string failure = WriteReport(name, grid, s.InfoSnapshot(), savedAt, true, s.Texts);
    if (!failure.empty()) {
        std::cerr << "The report was not written to " << name << ": " << failure << ".\n";
        return ExitReportNotWritten;
    }
    std::cerr << "Report written to " << name << " (" << grid.RowCount() - 1 << " rows).\n";
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (NeedsGui(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    HeadlessOptions options;
    std::vector<std::string> ports;
    bool demo = false;
    bool force = false;
    bool yes = false;
    bool acceptRisk = false;
    bool haveCommand = false;
    bool fetch = false;
    bool outputGiven = false;
    bool report = false;
    int downloadSeconds = 0;  // 0: the web access's own time
    std::string reportSource;
    bool noArchive = false;
    std::string archiveServer;
    bool archiveCommand = false;
    std::vector<std::string> archiveArgs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return ExitOk;
        } else if (arg == "--version") {
            std::cout << "brevalon-cli " << kProgramVersion << '\n';
            return ExitOk;
        } else if (arg == "--port") {
            const char* v = value("--port");
            if (!v) return Usage("--port needs a port name");
            ports.emplace_back(v);
        } else if (arg == "--no-archive") {
            noArchive = true;
        } else if (arg == "--archive") {
            const char* v = value("--archive");
            if (!v || !*v) return Usage("--archive needs a server address");
            archiveServer = v;
        } else if (!haveCommand && arg == "archive") {
            archiveArgs.assign(argv + i + 1, argv + argc);
            archiveCommand = true;
            haveCommand = true;
            break;
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--timeout") {
            const char* v = value("--timeout");
            char* end = nullptr;
            const long secs = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end != '\0' || secs < 1 || secs > 86400)
                return Usage("--timeout needs a number of seconds from 1 to 86400");
            options.TimeoutSeconds = static_cast<int>(secs);
        } else if (arg == "--download-timeout") {
            const char* v = value("--download-timeout");
            char* end = nullptr;
            const long secs = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end != '\0' || secs < 1 || secs > 86400)
                return Usage("--download-timeout needs a number of seconds from 1 to 86400");
            downloadSeconds = static_cast<int>(secs);
        } else if (arg == "-o" || arg == "--output") {
            const char* v = value("-o");
            if (!v || !*v) return Usage("-o needs a file name");
            options.Output = v;
            outputGiven = true;
        } else if (arg == "--report") {
            const char* v = value("--report");
            if (!v || !*v) return Usage("--report needs a file name");
            options.ReportFile = v;
        } else if (!haveCommand && arg == "report") {
            if (i + 1 >= argc) return Usage("report needs a results file");
            reportSource = argv[++i];
            report = true;
            haveCommand = true;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--yes") {
            yes = true;
        } else if (arg == "--accept-risk") {
            acceptRisk = true;
        } else if (arg == "--code-file") {
            const char* v = value("--code-file");
            if (!v || !*v) return Usage("--code-file needs a file name");
            options.CodeFile = v;
        } else if (!haveCommand && arg == "download") {
            options.Action = HeadlessOptions::Command::Download;
            haveCommand = true;
        } else if (!haveCommand && arg == "info") {
            options.Action = HeadlessOptions::Command::Info;
            haveCommand = true;
        } else if (!haveCommand && arg == "update") {
            options.Action = HeadlessOptions::Command::Update;
            haveCommand = true;
        } else if (!haveCommand && arg == "codefile") {
            // The code file commands need no device and no installation.
            const std::vector<std::string> rest(argv + i + 1, argv + argc);
            if (rest.empty() || rest[0] == "--help" || rest[0] == "-h") {
                std::cout << kCodeFileUsage;
                return rest.empty() ? ExitUsage : ExitOk;
            }
            if (rest[0] == "check" && rest.size() == 2)
                return RunCodeFileCheck(rest[1], std::cout, std::cerr);
            if (rest[0] == "make")
                return RunCodeFileMake({rest.begin() + 1, rest.end()}, std::cout, std::cerr);
            std::cerr << "brevalon-cli: unknown codefile command\n\n" << kCodeFileUsage;
            return ExitUsage;
        } else if (!haveCommand && arg == "firmware") {
            if (i + 1 >= argc || std::string(argv[i + 1]) != "fetch")
                return Usage("firmware needs the word fetch");
            ++i;
            fetch = true;
            haveCommand = true;
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (!haveCommand) return Usage("no command given");
    if (archiveCommand && (!ports.empty() || demo || force || outputGiven || noArchive ||
                           !options.ReportFile.empty() || yes || !options.CodeFile.empty()))
        return Usage("the archive commands take their options after the word archive");
    const bool update = options.Action == HeadlessOptions::Command::Update;
    if (!update && (yes || acceptRisk || !options.CodeFile.empty()))
        return Usage("--yes, --accept-risk and --code-file belong to the update command");
    const bool download = !fetch && !report && !archiveCommand &&
                          options.Action == HeadlessOptions::Command::Download;
    if (!download && !archiveCommand && (noArchive || !archiveServer.empty()))
        return Usage("--no-archive and --archive belong to the download and archive commands");
    if (noArchive && !archiveServer.empty())
        return Usage("--no-archive and --archive exclude each other");
    if (!download && !report && (force || outputGiven))
        return Usage("-o and --force belong to the download and report commands");
    if (!download && !options.ReportFile.empty())
        return Usage("--report belongs to the download command");
    if (fetch && (!ports.empty() || yes || !options.CodeFile.empty()))
        return Usage("firmware fetch takes no device options");
    options.Overwrite = force;
    options.Force = force;
    // A name of its own for every run, so that a second plain download does
    // not meet the first one's file.
    if (download && !outputGiven) {
        const std::string dated = DatedResultsName(SystemClock().Now());
        options.Output = dated;
        options.OfferedName = true;
        std::error_code ec;
        for (int n = 2; std::filesystem::exists(ResultsFileName(options.Output), ec); ++n)
            options.Output = dated + "-" + std::to_string(n);
    }

    ConsoleUi ui(std::cout, std::cerr, update ? yes : force, StandardErrorIsTerminal());
    if (update) ui.SetAnswerOption("--yes");
    std::unique_ptr<Comm> comm;
    SimComm* simComm = nullptr;
    if (demo) {
        auto sim = std::make_unique<SimComm>();
        AddDemoDevice(*sim);
        simComm = sim.get();
        comm = std::move(sim);
    } else {
        comm = std::make_unique<QtComm>();
    }
    SharedState s(ui, *comm);
    comm->SetReceiveHandler(
        [&s](const uint8_t* buffer, size_t length) { Comm1ReceiveData(s, buffer, length); });

    const ProgramPaths paths = PlatformPaths();
    const StartupResult loaded = LoadConfiguration(s, paths);
    if (!loaded.LanguageLoaded || !loaded.ModelLoaded) {
        const std::string language = LanguageFileProblemText(s.Texts, paths, loaded);
        const std::string model = ModelFileProblemText(s.Texts, paths, loaded);
        if (!loaded.LanguageLoaded)
            std::cerr << (language.empty() ? kLanguageFileMissing : language) << '\n';
        if (!loaded.ModelLoaded) std::cerr << (model.empty() ? kModelFileMissing : model) << '\n';
        return ExitConfiguration;
    }
    ui.SetTexts(&s.Texts);
    if (update)
        ui.SetRiskQuestion(Text(s.Texts, kIncompatibleModelQuestionText), acceptRisk,
                           "--accept-risk");
    // The demo fetches its own files into its own store; it needs no network
    // state, since its addresses are files.
    s.Firmware = demo ? PrepareDemoFirmware(paths) : InstalledFirmwarePlaces(paths);
    QtWebAccess::Options webOptions;
    webOptions.AskSystemForConnection = !demo;
    if (downloadSeconds > 0) webOptions.DeadlineBaseMs = downloadSeconds * 1000;
    QtWebAccess web(webOptions);
    s.web = &web;
    if (archiveCommand) {
        const int code = RunArchiveCommand(s, paths.DataFolder, archiveArgs, archiveServer,
                                           std::cout, std::cerr);
        comm->StopComm();
        return code;
    }
    if (download && !noArchive) {
        options.ArchiveResults = [&s, &paths, &archiveServer](
                                     const ResultsGrid& grid, const TAlcoholInformation& device,
                                     const std::vector<std::string>& recordLines) {
            ArchiveHeadlessDownload(s, paths.DataFolder, archiveServer, grid, device, recordLines,
                                    std::cerr);
        };
    }
    if (fetch) {
        const int code = RunFirmwareFetch(s);
        comm->StopComm();
        return code;
    }
    if (report)
        return RunReport(s, reportSource, outputGiven ? options.Output : std::string(), force);
    options.WriteReport = [&s](const std::string& file, const ResultsGrid& grid,
                               const TAlcoholInformation& device, const std::string& when) {
        return WriteReport(file, grid, device, when, false, s.Texts);
    };

    NamedPorts demoPorts;
    QtPortLister systemPorts(ports);
    PortLister* lister = &systemPorts;
    if (simComm) {
        demoPorts.names = simComm->PortNames();
        lister = &demoPorts;
    }

    SystemClock clock;
    HeadlessFirmware firmware;
    firmware.Steps = ProgramFirmwareSteps(s);
    if (options.Action == HeadlessOptions::Command::Update) {
        // Every run goes into the update history; a run interrupted after the
        // erase in an earlier call is completed, and the question says so.
        firmware.Steps.RecordUpdateRun = [&s, &paths](const UpdateRunRecord& run) {
            RecordUpdateRunInArchive(s, paths.DataFolder, run);
        };
        if (LastRunWasInterrupted(s, paths.DataFolder)) s.Boot.FlashIncomplete.store(true);
    }
    firmware.LoadCodeFile = [&s](const std::string& file) {
        return LoadCodeFileAsCurrent(s, file);
    };
    const int code = RunHeadless(s, ui, *lister, clock, options, std::cerr, firmware);
    comm->StopComm();
    if (auto* qt = dynamic_cast<QtComm*>(comm.get())) qt->Shutdown();
    return code;
}
