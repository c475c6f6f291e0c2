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
#include "app/CliCommandLine.h"
#include "app/Utf8Console.h"
#include "app/headless/ConsoleUi.h"
#include "app/headless/FirmwareCommands.h"
#include "app/headless/HeadlessRun.h"
#include "archive/ArchiveUpdateHistory.h"
#include "config/FileTexts.h"
#include "config/Startup.h"
#include "core/ProgramVersion.h"
#include "core/SharedState.h"
#include "core/Utf8Path.h"
#include "firmware/FirmwareFileIo.h"
#include "link/ReceiveRing.h"
#include "platform/DemoFirmware.h"
#include "platform/FreedMemory.h"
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

// Ports that are only the names given, for --demo.
struct NamedPorts : PortLister {
    // Handed back as they stand; main fills them from the simulated device's port names.
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

// Decides whether ConsoleUi draws progress as one bar redrawn in place or as a line at every
// tenth.
bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Decides whether archive output is escaped for a terminal.
bool StandardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

// Returns ExitUsage even when problem is empty; only the usage text is printed then.
int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "brevalon-cli: " << problem << "\n\n";
    std::cerr << CliUsage();
    return ExitUsage;
}

// A report needs fonts, hence a GUI application; on the offscreen platform, as
// a terminal program opens no windows.
bool NeedsGui(int argc, char** argv) {
    // Every argument is checked, wherever it stands; "--report=" matches as a prefix because rfind
    // at position 0 only finds it at the start.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "report" || arg == "--report" || arg.rfind("--report=", 0) == 0) return true;
    }
    return false;
}

// Returns an empty string on success, otherwise the failure text WritePdfReport filled in; Today
// is the system clock's current time.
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
    // The error_code overload gives false for a missing or unreadable path instead of throwing;
    // ignored is reused for the exists check below.
    if (!std::filesystem::is_regular_file(PathFromUtf8(results), ignored)) {
        std::cerr << "brevalon-cli: no results file " << results << "\n";
        return ExitReportNotWritten;
    }
    ResultsGrid grid = ResultsGrid::Empty();
    std::string savedAt;
    // savedAt receives the time stored in the file and becomes the report's When.
    const ResultsFileStatus read = ReadResultsFile(s, results, grid, &savedAt);
    // A file that is not a results file at all gets its own message before the general refusal.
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
    // Without --output the report is named after the results file with its extension cut; a dot
    // counts only after the last slash or backslash, so "runs/day.1/data.res" becomes
    // "runs/day.1/data" while "runs/day.1/data" stays whole.
    if (output.empty()) {
        output = results;
        const size_t dot = output.find_last_of('.');
        const size_t slash = output.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.resize(dot);
    }
    const std::string name = ReportFileName(output);
    // Without --force an existing report file stops the command before anything is written.
    if (!force && std::filesystem::exists(PathFromUtf8(name), ignored)) {
        std::cerr << "The report was not written to " << name
                  << " (it exists; use --force to overwrite).\n";
        return ExitReportNotWritten;
    }
    // fromFile is true, and the device information is whatever the state holds, since no device is
    // read for this command.
    const std::string failure = WriteReport(name, grid, s.InfoSnapshot(), savedAt, true, s.Texts);
    if (!failure.empty()) {
        std::cerr << "The report was not written to " << name << ": " << failure << ".\n";
        return ExitReportNotWritten;
    }
    // The count is one less than the grid's rows, so a grid of 11 rows reports 10.
    std::cerr << "Report written to " << name << " (" << grid.RowCount() - 1 << " rows).\n";
    return ExitOk;
}

// brevalon-cli codefile ...: needs no device and no installation.
int RunCodeFileCommand(const std::vector<std::string>& words) {
    // No words is a usage error; --help or -h prints the same text but exits ExitOk.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        std::cout << kCodeFileUsage;
        return words.empty() ? ExitUsage : ExitOk;
    }
    // The subcommand's own words, after check or make.
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    std::string problem;
    if (words[0] == "check") {
        std::string file;
        if (ReadCodeFileCheck(rest, file, problem))
            return RunCodeFileCheck(file, std::cout, std::cerr);
    } else if (words[0] == "make") {
        CodeFileMakeRequest request;
        if (ReadCodeFileMake(rest, request, problem))
            return RunCodeFileMake(request, std::cout, std::cerr);
    }
    // A reader that fails leaves problem set; an unknown subcommand leaves it empty and gets the
    // generic message.
    std::cerr << "brevalon-cli: " << (problem.empty() ? "unknown codefile command" : problem)
              << "\n\n"
              << kCodeFileUsage;
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    KeepMemoryPoolsFew();
    // Before anything is printed; put back as it was when main returns.
    [[maybe_unused]] const Utf8Console console;
    std::unique_ptr<QCoreApplication> app;
    // A GUI application only when a report may be written; a QT_QPA_PLATFORM already set in the
    // environment is kept, offscreen is only the default.
    if (NeedsGui(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // The arguments as Qt has them: Unicode on Windows too, whatever the
    // console's code page.
    CliCommandLine line = ReadCliCommandLine(QCoreApplication::arguments().mid(1));
    // Help is checked before Version and both before Problem, so --help prints usage and exits
    // ExitOk even on a line that has a problem.
    if (line.Help) {
        std::cout << CliUsage();
        return ExitOk;
    }
    if (line.Version) {
        std::cout << "brevalon-cli " << kProgramVersion << '\n';
        return ExitOk;
    }
    if (!line.Problem.empty()) return Usage(line.Problem);
    using Command = CliCommandLine::Command;
    // The codefile commands return before configuration is loaded or any port is opened.
    if (line.Action == Command::CodeFile) return RunCodeFileCommand(line.Words);

    HeadlessOptions& options = line.Options;
    const bool demo = line.Demo;
    const bool force = line.Force;
    const bool archiveCommand = line.Action == Command::Archive;
    const bool fetch = line.Action == Command::FirmwareFetch;
    const bool report = line.Action == Command::Report;
    const bool update = line.Action == Command::Update;
    const bool download = line.Action == Command::Download;
    const bool noArchive = line.NoArchive;
    const std::string& archiveServer = line.ArchiveServer;
    const int downloadSeconds = line.DownloadSeconds;
    const bool outputGiven = line.OutputGiven;
    // --force both allows overwriting the results file and is passed on as Force.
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

    // For an update only --yes answers questions Yes; for every other command --force does.
    ConsoleUi ui(std::cout, std::cerr, update ? line.Yes : force, StandardErrorIsTerminal());
    if (update) ui.SetAnswerOption("--yes");
    std::unique_ptr<Comm> comm;
    SimComm* simComm = nullptr;
    // comm owns the simulated link, while simComm keeps a plain pointer to it for its port names
    // later.
    if (demo) {
        auto sim = std::make_unique<SimComm>();
        AddDemoDevice(*sim);
        simComm = sim.get();
        comm = std::move(sim);
    } else {
        comm = std::make_unique<QtComm>();
    }
    SharedState s(ui, *comm);
    // Set after s exists because the handler feeds every received buffer into Comm1ReceiveData on
    // s.
    comm->SetReceiveHandler(
        [&s](const uint8_t* buffer, size_t length) { Comm1ReceiveData(s, buffer, length); });

    const ProgramPaths paths = PlatformPaths();
    const StartupResult loaded = LoadConfiguration(s, paths);
    // Both the language and the model file must load; each failure prints its own text, or the
    // built-in one when that text is empty, and the run ends with ExitConfiguration.
    if (!loaded.LanguageLoaded || !loaded.ModelLoaded) {
        const std::string language = LanguageFileProblemText(s.Texts, paths, loaded);
        const std::string model = ModelFileProblemText(s.Texts, paths, loaded);
        if (!loaded.LanguageLoaded)
            std::cerr << (language.empty() ? kLanguageFileMissing : language) << '\n';
        if (!loaded.ModelLoaded) std::cerr << (model.empty() ? kModelFileMissing : model) << '\n';
        return ExitConfiguration;
    }
    // Only from here on do status lines use the loaded texts; before this the built-in ones are
    // used.
    ui.SetTexts(&s.Texts);
    // A question holding the incompatible-model text is answered Yes only with --accept-risk,
    // whatever --yes says.
    if (update)
        ui.SetRiskQuestion(Text(s.Texts, kIncompatibleModelQuestionText), line.AcceptRisk,
                           "--accept-risk");
    // The demo fetches its own files into its own store; it needs no network
    // state, since its addresses are files.
    s.Firmware = demo ? PrepareDemoFirmware(paths) : InstalledFirmwarePlaces(paths);
    QtWebAccess::Options webOptions;
    webOptions.AskSystemForConnection = !demo;
    // A positive --download-seconds becomes the deadline base in milliseconds, e.g. 30 gives
    // 30000; zero or less keeps the default.
    if (downloadSeconds > 0) webOptions.DeadlineBaseMs = downloadSeconds * 1000;
    QtWebAccess web(webOptions);
    // s.web points at a local of main, valid until main returns.
    s.web = &web;
    // The archive commands and the firmware fetch return before any ports are listed, stopping the
    // link first.
    if (archiveCommand) {
        const int code = RunArchiveCommand(s, paths.DataFolder, line.Words, archiveServer,
                                           std::cout, std::cerr, StandardOutputIsTerminal());
        comm->StopComm();
        return code;
    }
    if (download && !noArchive) {
        // Unless --no-archive, each finished download is also filed in the archive of the data
        // folder, using the given server.
        options.ArchiveResults = [&s, &paths, &archiveServer](const DownloadPtr& download) {
            ArchiveHeadlessDownload(s, paths.DataFolder, archiveServer, download, std::cerr);
        };
    }
    if (fetch) {
        const int code = RunFirmwareFetch(s);
        comm->StopComm();
        return code;
    }
    if (report)
        return RunReport(s, line.ReportSource, outputGiven ? options.Output : std::string(), force);
    // Reports written during a headless download have fromFile false.
    options.WriteReport = [&s](const std::string& file, const ResultsGrid& grid,
                               const TAlcoholInformation& device, const std::string& when) {
        return WriteReport(file, grid, device, when, false, s.Texts);
    };

    NamedPorts demoPorts;
    QtPortLister systemPorts(line.Ports);
    PortLister* lister = &systemPorts;
    // In the demo the lister offers only the simulated device's ports, not the system's.
    if (simComm) {
        demoPorts.names = simComm->PortNames();
        lister = &demoPorts;
    }

    SystemClock clock;
    HeadlessFirmware firmware;
    firmware.Steps = ProgramFirmwareSteps(s);
    // Only an update records its runs and looks for an interrupted earlier run.
    if (options.Action == HeadlessOptions::Command::Update) {
        // Every run goes into the update history; a run interrupted after the
        // erase in an earlier call is completed, and the question says so.
        firmware.Steps.RecordUpdateRun = [&s, &paths](const UpdateRunRecord& run) {
            RecordUpdateRunInArchive(s, paths.DataFolder, run);
        };
        // The flag is set before RunHeadless so the update finds the unfinished erase and its
        // question says so.
        if (LastRunWasInterrupted(s, paths.DataFolder)) s.Boot.FlashIncomplete.store(true);
    }
    firmware.LoadCodeFile = [&s](const std::string& file) {
        return LoadCodeFileAsCurrent(s, file);
    };
    const int code = RunHeadless(s, ui, *lister, clock, options, std::cerr, firmware);
    comm->StopComm();
    // Only a QtComm is shut down; the simulated link is only stopped.
    if (auto* qt = dynamic_cast<QtComm*>(comm.get())) qt->Shutdown();
    RemoveRunImageFolder(s);
    return code;
}
