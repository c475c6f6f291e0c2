#pragma once
// Sending the local archive to the shared archive server. The local archive is
// the working copy: every download and imported file is stored there first and
// then sent. Each one goes to the server in one server transaction, and is
// marked sent in the local archive only after the server committed it. The
// server keeps each record once (device serial, counter, date and time) and
// each sent download once (this archive's id and the download's local id), so
// a send that is interrupted anywhere, or repeated, loses and duplicates
// nothing: what is not marked is sent again later, and what the server has
// already is only marked.

#include <cstdint>
#include <functional>
#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveServerAddress.h"
#include "archive/ArchiveServerConnection.h"

struct SendReport {
    int Downloads = 0;      // downloads and files newly committed by the server
    int64_t Records = 0;    // records the server did not hold before
    int AlreadyThere = 0;   // found on the server already (sent before, not marked)
    int Unsent = 0;         // still unsent afterwards
    ServerProblem Problem;  // why the send stopped early, if it did
};

// Progress: downloads done so far of how many.
using SendProgress = std::function<void(int done, int total)>;

// Sends every download of the local archive that the server has not committed
// yet. Uses the calling thread (the local archive's thread).
SendReport SendUnsent(Archive& local, const ArchiveServerAddress& server,
                      const SendProgress& progress = {});

// How many downloads of the local archive the server at the address has not
// committed (all of them when it was never reached); -1 when the local archive
// cannot be read. For the status line, also while the server is away.
int CountUnsent(Archive& local, const ArchiveServerAddress& server);

// The user's summary of a send: what was sent, what is left, and the problem.
std::string SendReportText(const TextTable& texts, const ArchiveServerAddress& server,
                           const SendReport& report);
