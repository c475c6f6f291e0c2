#include "app/headless/HeadlessRun.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "app/headless/ConsoleUi.h"
#include "app/headless/FirmwareCommands.h"
#include "config/FileTexts.h"
#include "config/Models.h"
#include "core/Comm.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "core/Utf8Path.h"
#include "link/Download.h"
#include "link/FrameCodec.h"
#include "results/CalibrationStatus.h"
#include "results/ResultsFile.h"
#include "search/LinkStatusText.h"
#include "search/SearchThreads.h"
#include "search/StatusTexts.h"
#include "search/UpdateCheckTexts.h"
#include "search/UpdateConversation.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Passes of the search run once a second, as in the window program; between
// them the caller's condition is polled, and a device reported gone drops the
// link at once rather than at the next pass. A pass that is due early (the link
// dropped, a programming run ended) runs at once.
template <typename Done>
bool RunPassesUntil(SearchThreads& search, SteadyClock::time_point deadline, Done done) {
    auto nextPass = SteadyClock::now();
    for (;;) {
        search.DropLostDevice();
        if (done()) return true;
        const auto now = SteadyClock::now();
        if (now >= deadline) return false;
        // A dropped link or an ended programming run does not wait for the timer.
        if (now >= nextPass || search.PassDue()) {
            search.SearchMainTask();
            nextPass = now + 1s;
            continue;
        }
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(20ms, nextPass - now));
    }
}

// An open operation ends by itself or through the watchdog (about 11 s without
// progress), so this wait has a bound of its own; the extra minute only guards
// against a bug.
constexpr auto kOperationLimit = 10min;

// Programming runs an update may fail before it gives up.
constexpr int kRunLimit = 3;

// The device information request on its own: with the operation marked as a
// single awaited reply, the report is printed and acknowledged and no download
// follows. False when the device stopped answering.
bool RequestDeviceInfo(SharedState& s, SearchThreads& search) {
    s.OperationState.store(OperationStates::SingleReply);
    s.OperationTicks.store(0);
    const uint8_t request[] = {0x11};
    SendFrame(s, 0x81, request, false);
    RunPassesUntil(search, SteadyClock::now() + kOperationLimit, [&] {
        return s.Connected.load() == 0 || s.OperationState.load() == OperationStates::Idle;
    });
    return s.Connected.load() == 1;
}

int NeedsYes(std::ostream& err) {
    err << "The update stopped at a question; run again with --yes to answer it yes (a warning "
           "that the breathalyser could be damaged needs --accept-risk as well).\n";
    return ExitNeedsYes;
}

// The update from a terminal: the update button, the conversation and the
// programming run, as in the window; each box is printed, each question is
// answered by --yes. Ends once the outcome is known.
int RunUpdate(SharedState& s, ConsoleUi& ui, SearchThreads& search, const HeadlessOptions& options,
              const HeadlessFirmware& firmware, std::ostream& err) {
    UpdateConversation& conversation = search.Conversation();
    const auto searchLimit = std::chrono::seconds(options.TimeoutSeconds);

    // A device found in its update mode has its run started already.
    if (!IsBootloaderMode(s.LinkMode.load())) {
        // The update history keeps the run against the device's serial, which
        // only the device information tells.
        if (firmware.Steps.RecordUpdateRun && s.InfoSnapshot().ModelSN.empty())
            RequestDeviceInfo(s, search);
        conversation.ResetOutcome();
        conversation.SetUpdateAsk(options.CheckOnly ? UpdateAsk::CheckOnly : UpdateAsk::Go);
        // The search's steps: without a fetch when a code file was given.
        const bool asked = StartUpdate(s, search.Steps());
        if (!s.FirmwareFetched.load()) {
            err << "No firmware could be fetched from the web site; without a connection, give "
                   "the firmware with --code-file FILE.\n";
            return ExitFetchFailed;
        }
        // Not FirmwareQuery: a quick device has answered already (FirmwareReported).
        if (!asked) {
            err << "The breathalyser is busy.\n";
            return ExitUpdateFailed;
        }
    }

    // Pass by pass until the conversation has decided and the run has ended.
    // After a failed run the device is looked for in its bootloader once more
    // for the search time, and with --yes a new run starts on it, as in the
    // window; at most kRunLimit runs fail.
    auto searchDeadline = SteadyClock::time_point::max();
    UpdateOutcome stage = conversation.Outcome();
    int failedRuns = 0;
    const bool decided = RunPassesUntil(search, SteadyClock::now() + kOperationLimit, [&] {
        const UpdateOutcome outcome = conversation.Outcome();
        if (outcome != stage) {
            stage = outcome;
            searchDeadline = SteadyClock::time_point::max();
            if (outcome == UpdateOutcome::Failed || outcome == UpdateOutcome::Lost) ++failedRuns;
        }
        switch (outcome) {
            case UpdateOutcome::None:
                // Before the decision the device may stop answering the query,
                // or its answer may be unusable (the query is then over: LinkModes::Normal).
                return s.Connected.load() == 0 || s.LinkMode.load() == LinkModes::Normal;
            case UpdateOutcome::RunStarted:
                return false;
            case UpdateOutcome::Failed:
            case UpdateOutcome::Lost:
                if (failedRuns >= kRunLimit) return true;
                [[fallthrough]];
            case UpdateOutcome::InBootloader:
                // Looking for the bootloader, the normal device came back instead.
                if (s.Connected.load() == 1) return !IsBootloaderMode(s.LinkMode.load());
                if (searchDeadline == SteadyClock::time_point::max())
                    searchDeadline = SteadyClock::now() + searchLimit;
                return SteadyClock::now() >= searchDeadline;
            default:
                return true;
        }
    });
    // The update asked for has been decided: whatever is found from here on,
    // no run starts by itself (a device still in its bootloader after a
    // finished run, or one that comes back there, is not flashed again).
    conversation.StopStartingRuns();
    if (ui.DeclinedQuestions() > 0) return NeedsYes(err);

    switch (conversation.Outcome()) {
        case UpdateOutcome::WouldUpdate:
            err << "The current firmware is newer and suits the breathalyser; run update "
                   "without --check to install it.\n";
            return ExitWouldUpdate;
        case UpdateOutcome::UpToDate:
            err << "The breathalyser already runs the current firmware.\n";
            return ExitUpToDate;
        case UpdateOutcome::Refused:
            err << "The firmware does not suit this breathalyser; nothing was changed.\n";
            return ExitRefused;
        case UpdateOutcome::SettingsRefused:
            err << "The settings erase the main flash without writing code; nothing was "
                   "changed.\n";
            return ExitRefused;
        case UpdateOutcome::NotComparable:
            err << "The versions cannot be compared; nothing was changed.\n";
            return ExitUpdateFailed;
        case UpdateOutcome::Declined:
            return NeedsYes(err);
        case UpdateOutcome::Failed:
        case UpdateOutcome::Lost:
            err << (failedRuns >= kRunLimit
                        ? "The firmware update failed " + std::to_string(failedRuns) + " times.\n"
                        : std::string("The firmware update failed.\n"));
            return ExitUpdateFailed;
        case UpdateOutcome::Interrupted:
            // The box has said why; this is what to do.
            err << "Interrupted: the breathalyser's firmware is incomplete. Reconnect the "
                   "breathalyser and run update again to finish it.\n";
            return ExitUpdateInterrupted;
        case UpdateOutcome::InBootloader:
            if (!IsBootloaderMode(s.LinkMode.load())) {
                err << "The breathalyser came back in its normal mode; it was not updated.\n";
            } else {
                err << "No breathalyser in its update mode was found within "
                    << options.TimeoutSeconds << " s.\n";
            }
            return ExitUpdateFailed;
        case UpdateOutcome::FinishedInUpdateMode:
            // Nothing to find again: the device stays in its bootloader until restarted.
            err << "Updated; the breathalyser waits in its update mode: disconnect it, restart "
                   "it and connect it again.\n";
            return ExitOk;
        case UpdateOutcome::Finished:
            break;
        default:
            if (!decided) {
                err << "The firmware update did not end.\n";
            } else if (s.Connected.load() == 1) {
                err << "The breathalyser's firmware information could not be read; nothing was "
                       "changed.\n";
            } else {
                err << "The breathalyser did not answer the firmware query.\n";
            }
            return ExitUpdateFailed;
    }

    // Updated. A device that restarts into its normal mode is found again and
    // tells its new version; one that turns itself off is not.
    if (RunPassesUntil(search, SteadyClock::now() + searchLimit,
                       [&] { return s.Connected.load() == 1; }) &&
        RequestDeviceInfo(s, search)) {
        err << "Updated: the breathalyser now runs firmware " << s.InfoSnapshot().SWVer << ".\n";
    } else {
        err << "Updated; the breathalyser was not found again (it may have turned itself off).\n";
    }
    return ExitOk;
}

// The printed report of a download, when one was asked for; false when it was
// not written (said on err).
bool WriteDownloadReport(const HeadlessOptions& options, const ResultsGrid& grid,
                         const TAlcoholInformation& info, Clock& clock, std::ostream& err) {
    const std::string name = ReportFileName(options.ReportFile);
    std::error_code ignored;
    if (!options.Force && std::filesystem::exists(PathFromUtf8(name), ignored)) {
        err << "The report was not written to " << name
            << " (it exists; use --force to overwrite).\n";
        return false;
    }
    const std::tm now = clock.Now();
    const std::string failure =
        options.WriteReport ? options.WriteReport(name, grid, info,
                                                  clock.ShortDate(now) + " " + clock.LongTime(now))
                            : std::string("this program cannot write reports");
    if (!failure.empty()) {
        err << "The report was not written to " << name << ": " << failure << ".\n";
        return false;
    }
    err << "Report written to " << name << ".\n";
    return true;
}

// A reply too short to hold the device information leaves the model unset: a
// complete one always names it (a code of its own at least). Cleared before
// the request, the model tells the one from the other afterwards.
void ForgetModel(SharedState& s) {
    std::lock_guard lock(s.InfoLock);
    s.DeviceInfo.Model.clear();
}

}  // namespace

std::string ReportFileName(const std::string& chosen) {
    std::string tail = chosen.size() >= 4 ? chosen.substr(chosen.size() - 4) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".pdf" ? chosen : chosen + ".pdf";
}

int RunHeadless(SharedState& s, ConsoleUi& ui, PortLister& ports, Clock& clock,
                const HeadlessOptions& options, std::ostream& err,
                const HeadlessFirmware& firmware) {
    const bool update = options.Action == HeadlessOptions::Command::Update;
    FirmwareSteps steps = update ? firmware.Steps : FirmwareSteps{};
    if (update && !options.CodeFile.empty()) {
        // The chosen file is the current firmware before the search starts, so
        // that a device found already in its update mode is programmed with it
        // too; nothing is fetched from the web site.
        if (!firmware.LoadCodeFile || !firmware.LoadCodeFile(options.CodeFile)) {
            err << "The code file " << options.CodeFile << " was not accepted.\n";
            return ExitCodeFileRejected;
        }
        s.FirmwareFetched.store(true);
        steps.UpdateBrevalonfirmwareFromWebsite = nullptr;
        std::string givenModel, givenVersion;
        {
            std::lock_guard lock(s.InfoLock);
            givenModel = s.FirmwareModel;
            givenVersion = s.FirmwareVersion;
        }
        ui.LogLine(FillFormat(
            Text(s.Texts, kGivenCodeFileUsedText),
            {options.CodeFile, ModelNameOf(s.FirmwareModelType.load(), givenModel), givenVersion}));
        // Only the chosen file is ever flashed: a device of another model is
        // refused instead of being given that model's firmware from the store.
        const int fileModel = s.FirmwareModelType.load();
        steps.LoadModelFirmware = [&err, fileModel, file = options.CodeFile](int modelType) {
            if (modelType == fileModel) return true;
            err << "The code file " << file << " is for another model than this breathalyser.\n";
            return false;
        };
    }
    if (options.Action == HeadlessOptions::Command::Download && !options.Overwrite) {
        // Refused before any port is opened: finding out only after the whole
        // download would throw it away.
        const std::string name = ResultsFileName(options.Output);
        std::error_code ec;
        // An offered name moves on to a free one when it is taken.
        if (!options.OfferedName && std::filesystem::exists(PathFromUtf8(name), ec)) {
            err << "The results file " << name
                << " exists already; use --force to overwrite it, or -o to name another.\n";
            return ExitFileNotWritten;
        }
        const std::string report =
            options.ReportFile.empty() ? std::string() : ReportFileName(options.ReportFile);
        if (!report.empty() && std::filesystem::exists(PathFromUtf8(report), ec)) {
            err << "The report " << report
                << " exists already; use --force to overwrite it, or --report to name another.\n";
            return ExitReportNotWritten;
        }
    }
    // A check never starts a programming run, not even on a device found in its
    // update mode.
    if (update && options.CheckOnly) steps.StartFirmwareUpdate = nullptr;
    // Without firmware steps a device in its bootloader is not connected: only
    // the update command may start a programming run.
    SearchThreads search(s, ports, clock, steps);
    const auto searchDeadline = SteadyClock::now() + std::chrono::seconds(options.TimeoutSeconds);
    if (!RunPassesUntil(search, searchDeadline, [&] {
            const UpdateOutcome outcome = search.Conversation().Outcome();
            return s.Connected.load() == 1 || outcome == UpdateOutcome::Declined ||
                   outcome == UpdateOutcome::ModelUnknown;
        })) {
        err << "No breathalyser found within " << options.TimeoutSeconds << " s.\n";
        // What stood in the way, port by port, with what to do about it.
        const auto causes = PortOpenCauseTexts(s.Texts, search.Status().Causes);
        if (!causes.empty()) {
            err << Text(s.Texts, kCausesHeading) << '\n';
            for (const auto& cause : causes) err << "  " << cause << '\n';
        }
        search.Stop();
        return ExitNoDevice;
    }

    int code = ExitOk;
    if (update && s.Connected.load() == 0 &&
        search.Conversation().Outcome() == UpdateOutcome::ModelUnknown) {
        err << "The breathalyser waits in its update mode, but its model is not known: give its "
               "firmware with --code-file FILE (the warning that follows needs --accept-risk).\n";
        code = ExitRefused;
    } else if (update) {
        code = s.Connected.load() == 1 ? RunUpdate(s, ui, search, options, firmware, err)
                                       : NeedsYes(err);
    } else if (options.Action == HeadlessOptions::Command::Info) {
        ForgetModel(s);
        if (!RequestDeviceInfo(s, search)) {
            err << "The breathalyser stopped answering.\n";
            code = ExitDownloadFailed;
        } else if (s.InfoSnapshot().Model.empty()) {
            err << TerminalText(Text(s.Texts, kDeviceInfoIncomplete)) << '\n';
            code = ExitDownloadFailed;
        } else {
            const auto info = s.InfoSnapshot();
            ui.LogLine(CalibrationStatusText(
                s.Texts,
                CalibrationStatusOf(info.Cal, info.CalCycle, CalendarDateOf(clock.Now()))));
        }
    } else {
        // The finished download, as the sink hands it over. Shared with the
        // listener, which a download ending late may still run after this run.
        struct Finished {
            std::mutex Lock;
            DownloadPtr Download;
        };
        const auto finished = std::make_shared<Finished>();
        const int listening = s.Downloads.Add([finished](const DownloadPtr& download) {
            std::lock_guard lock(finished->Lock);
            finished->Download = download;
        });
        ForgetModel(s);
        StartDownload(s);
        RunPassesUntil(search, SteadyClock::now() + kOperationLimit, [&] {
            return ui.ResultsShown() || s.OperationState.load() == OperationStates::Idle ||
                   s.Connected.load() == 0;
        });
        ResultsGrid grid;
        // The results follow the end of the operation closely; give them a
        // moment, but only while the link lives: dropping it ends the dispatcher
        // first, so whatever it was going to show has been shown by now.
        const bool resultsMayFollow = s.Connected.load() == 1 && s.ProgressCount.load() > 0;
        const bool gotResults = ui.WaitForResults(resultsMayFollow ? 5000 : 0, grid);
        const auto info = s.InfoSnapshot();
        if (gotResults) {
            const ResultsSave saved = SaveResultsFile(
                s, options.Output, grid, clock.Now(),
                options.OfferedName ? ResultsNaming::Offered : ResultsNaming::Chosen);
            const std::string name = saved.FileName;
            if (saved && grid.CutOff()) {
                // What arrived is kept, and said to be only part of the records.
                err << "Incomplete download: the breathalyser stopped answering after "
                    << RecordsOfTotalText(s.Texts, grid.CutOffReceived, grid.CutOffTotal)
                    << ". Saved the records that arrived to " << name << ".\n";
                code = ExitDownloadIncomplete;
            } else if (saved) {
                err << "Saved " << grid.RowCount() - 1 << " records to " << name << ".\n";
            } else {
                // Declined: the overwrite question was answered No, which only
                // happens without --force.
                if (saved.Result == ResultsSave::Outcome::Declined)
                    err << "The results were not saved to " << name
                        << " (it exists; use --force to overwrite).\n";
                else
                    err << "The results were not saved to " << name << ": " << saved.Failure
                        << ".\n";
                code = ExitFileNotWritten;
            }
            if (options.ArchiveResults) {
                // The grid was shown after the sink had the download: it is here.
                DownloadPtr download;
                {
                    std::lock_guard lock(finished->Lock);
                    download = finished->Download;
                }
                if (download) options.ArchiveResults(download);
            }
            if (!options.ReportFile.empty() &&
                !WriteDownloadReport(options, grid, info, clock, err) &&
                (code == ExitOk || code == ExitDownloadIncomplete))
                code = ExitReportNotWritten;
        } else if (s.Connected.load() == 0) {
            err << "The breathalyser stopped answering before any record arrived; nothing was "
                   "saved.\n";
            code = ExitDownloadFailed;
        } else if (info.Model.empty()) {
            err << TerminalText(Text(s.Texts, kDeviceInfoIncomplete)) << '\n';
            code = ExitDownloadFailed;
        } else if (!DownloadsRecords(info.Model)) {
            err << "Downloading records needs a " << RecordModelNames()
                << " breathalyser (this one is "
                << (info.Model.empty() ? std::string("unknown") : info.Model) << ").\n";
            code = ExitDownloadFailed;
        } else if (info.TotalNumRec == 0) {
            err << "The breathalyser holds no records; nothing was saved.\n";
        } else {
            err << "The download did not complete.\n";
            code = ExitDownloadFailed;
        }
        s.Downloads.Remove(listening);
    }
    search.Stop();
    s.comm.StopComm();
    return code;
}
