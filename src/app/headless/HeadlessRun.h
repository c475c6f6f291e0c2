#pragma once
// The headless front end's work on the core: find the breathalyser, then print
// its information, download its records into a results file, or bring its
// firmware up to date.

#include <functional>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/Download.h"
#include "core/ResultsGrid.h"
#include "search/FirmwareSteps.h"

struct SharedState;
class ConsoleUi;
class PortLister;
class Clock;

struct HeadlessOptions {
    enum class Command { Download, Info, Update };
    Command Action = Command::Download;
    std::string Output = "Brevalon-Results";  // the results file name as a user would choose it
    bool Overwrite = false;  // download: an existing results file may be replaced (--force)
    // download: Output is the program's dated name, not the user's; a file that
    // takes it meanwhile is kept and the next free name ("-2", "-3") is used.
    bool OfferedName = false;
    int TimeoutSeconds = 30;  // how long to search for a device (and for its bootloader)
    std::string CodeFile;     // update: flash this code file instead of the fetched firmware
    // update: only check (--check): print what was found and the verdict; nothing
    // but the firmware query goes to the device
    bool CheckOnly = false;
    // download: also write the printed report to this file ("" none), with
    // WriteReport (results, their device, the download time); it returns why
    // the report was not written, "" when it was.
    std::string ReportFile;
    std::function<std::string(const std::string& file, const ResultsGrid& grid,
                              const TAlcoholInformation& device, const std::string& when)>
        WriteReport;
    bool Force = false;  // download: an existing report file may be replaced
    // download: keeps the finished download (every record, or those of a
    // download cut off part-way) in the archive, once the results file was
    // written or refused. It says what went wrong itself and never changes the
    // exit code.
    std::function<void(const DownloadPtr& download)> ArchiveResults;
};

// The firmware operations of the update command.
struct HeadlessFirmware {
    FirmwareSteps Steps;
    // Makes a code file the current firmware of its model, as the settings
    // window's Reload does; false when it is missing or not accepted.
    std::function<bool(const std::string& file)> LoadCodeFile;
};

// Exit codes of the headless front end.
enum HeadlessExit : int {
    ExitOk = 0,
    ExitUsage = 2,
    ExitNoDevice = 3,
    ExitDownloadFailed = 4,
    ExitFileNotWritten = 5,
    ExitConfiguration = 6,
    // update: 0 when the firmware was updated, and
    ExitUpToDate = 9,  // the breathalyser already runs the current firmware
    ExitRefused = 10,  // the firmware does not suit its model or hardware
    // (a failed web download and a rejected code file have the codes of the
    // firmware commands)
    ExitUpdateFailed = 11,      // no answer, no bootloader, or the run failed
    ExitNeedsYes = 12,          // a question came and --yes was not given
    ExitReportNotWritten = 13,  // report: the PDF (or the results it is made from) failed
    // download: the breathalyser stopped answering part-way; the records that
    // arrived were saved
    ExitDownloadIncomplete = 14,
    // (15 to 19, 22 and 25: the archive commands)
    ExitWouldUpdate = 20,  // update --check: the current firmware is newer and suits the device
    // update: the run stopped after the erase (unplugged, no answer): the
    // firmware is incomplete; reconnect the breathalyser and run update again
    ExitUpdateInterrupted = 21,
};

// The name a report is written under: ".pdf" is added unless the name ends in it
// (in any case).
std::string ReportFileName(const std::string& chosen);

// Runs one command against the first breathalyser found; returns an exit code.
// Errors are written to err as one clear line each. Only the update command
// uses firmware; the others never start a programming run.
int RunHeadless(SharedState& s, ConsoleUi& ui, PortLister& ports, Clock& clock,
                const HeadlessOptions& options, std::ostream& err,
                const HeadlessFirmware& firmware = {});
