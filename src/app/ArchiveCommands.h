#pragma once
// The headless front end's archive: the archive commands (devices, records,
// export, import, verify, sync) and keeping a download in the local archive.
// The local archive is the data folder's archive.sqlite; a shared archive
// server, when named, receives what the local archive has not sent yet.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/Download.h"
#include "core/ResultsGrid.h"

struct SharedState;

// Exit codes of the archive commands (beside those of HeadlessRun.h).
enum ArchiveExit : int {
    ExitArchiveUnusable = 15,  // the archive cannot be opened, read or written
    // verify: rows or header values differ from the archived download, or rows
    // are doubled, out of order or not archived
    ExitVerifyDiffers = 16,
    ExitVerifyRefused = 17,  // verify: not a results file, or its device is not archived
    ExitSendFailed = 18,     // sync: the archive server could not take everything
    ExitImportRefused = 19,  // import: some files were refused (the others were imported)
    // verify: the rows are exact, but rows of the download are missing
    ExitVerifyIncomplete = 22,
    // delete: nothing deleted (not confirmed, or records not on the server)
    ExitDeleteRefused = 25,
    // sync: everything was sent, and some records reached the server with other
    // values than it held (both kept, each named); verify with a server: the
    // file matches, and the server holds other versions of the device's records
    ExitSendConflicts = 26,
};

// brevalon-cli archive ARGS: args are the words after "archive"; server is the
// --archive address given before the command ("" none); outIsTerminal: out is
// read on a terminal, so that texts from devices and files in csv and json show
// their control characters escaped (tables and messages always do). Returns an
// exit code.
int RunArchiveCommand(SharedState& s, const std::filesystem::path& dataFolder,
                      const std::vector<std::string>& args, const std::string& server,
                      std::ostream& out, std::ostream& err, bool outIsTerminal = false);

// Keeps a download in the local archive (complete, or cut off with what
// arrived), then sends what is unsent to server when one is named. Problems are
// written to err; the download's outcome does not depend on them.
void ArchiveHeadlessDownload(SharedState& s, const std::filesystem::path& dataFolder,
                             const std::string& server, const DownloadPtr& download,
                             std::ostream& err);
