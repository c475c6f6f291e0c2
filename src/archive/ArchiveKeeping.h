#pragma once
// Keeping a download: the one way both front ends (the window program and the
// headless one) put a download into the local archive of the per-user data
// folder and then send what is unsent to the shared archive server. A
// complete download is kept as complete; a download cut off part-way is kept
// as incomplete with the records that arrived. Nothing here shows anything:
// the results say what happened and each front end says it in its own way.
// Runs on the calling thread; a front end with windows calls it on a worker.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveSend.h"
#include "archive/ArchiveStore.h"
#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

struct ArchiveKeepResult {
    std::string ArchiveName;    // the archive file, as messages name it
    ArchiveStoreResult Stored;  // Stored.Error set when nothing was stored (or no archive)
    bool Complete = true;       // the download was complete

    bool Ok() const { return !Stored.Error.Failed(); }
};

// Opens the local archive of dataFolder (creating it on first use) and stores
// the download in one transaction. With keepOpen, the open archive is handed
// back there for a send afterwards (nothing when it could not be opened).
// options: how long a busy archive is waited for, and who is told of the wait.
ArchiveKeepResult KeepDownload(const std::filesystem::path& dataFolder,
                               const ArchiveDownload& download,
                               std::unique_ptr<Archive>* keepOpen = nullptr,
                               const ArchiveOptions& options = {});

// What sending to the archive server did.
struct ArchiveSendOutcome {
    bool Problem = false;  // the address cannot be used, or the server stopped the send
    int Unsent = -1;       // downloads not on the server afterwards; -1 not known
    SendReport Report;
    std::string Text;  // the user's summary: what was sent, what is left and why

    // Everything is on the server.
    bool AllSent() const { return !Problem && Unsent == 0; }
};

// Sends every download of the local archive that the server at the address
// (a PostgreSQL URL or key=value string, as --archive takes it) has not
// committed. An address that holds a password, or cannot be read, is refused
// with a message that shows it without the password. site: where this PC
// stands (its own name when empty).
ArchiveSendOutcome SendToArchiveServer(Archive& local, const std::string& server,
                                       const TextTable& texts, const std::string& site = {});

// What is wrong with an archive server address, in the user's words (the
// address shown without its password); "" when it can be used.
std::string ArchiveServerAddressProblem(const std::string& server, const TextTable& texts);

// How many downloads of the local archive the server at the address has not
// committed; -1 when the address or the local archive cannot be read.
int UnsentDownloads(Archive& local, const std::string& server);

// The address as given, its password hidden: "user:***@" of a URL and the
// value of a key=value "password" (any case) replaced.
std::string AddressWithoutPassword(std::string address);

// The shared archive on the server at the address, for reading (the fleet of
// every PC); nothing, with the user's message in problem, when it cannot be
// opened, or is reached through a pooler in transaction mode
// (ServerPoolerProbe.h). Used on the calling thread.
std::unique_ptr<Archive> OpenServerArchive(const std::string& server, const TextTable& texts,
                                           std::string& problem);
