#pragma once
// Sending the local archive to the shared archive server. The local archive is
// the working copy: every download and imported file is stored there first and
// then sent. Each one goes to the server in one server transaction, and is
// marked sent in the local archive only after the server committed it. What
// the server holds is decided by content: a download by its device and the
// SHA-256 of its content, a record by its device, date, time and counter. So a
// send that is interrupted anywhere, or repeated, or made from a copy of an
// archive or one restored from a backup, loses and duplicates nothing: what is
// not marked is sent, and what the server has already is only marked.
//
// A record the server holds with other values (a conflict) is not changed: the
// values that arrived are kept beside it, and the send names them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveServerAddress.h"
#include "archive/ArchiveServerConnection.h"
#include "core/TestRecord.h"

// One side of a conflict: the values of the record and who sent them.
struct ConflictSide {
    std::string ShownResult;     // the result as it was shown on the PC that archived it
    std::optional<int> Reading;  // the device's raw reading
    std::string PcName, Site;
    int64_t ReceivedAtMs = 0;  // when the server received it
};

// A record the server holds with other values than a download brought.
struct ServerConflict {
    std::string Serial;
    int Counter = 0;
    TDate Date;
    TTime Time;
    ConflictSide Held;  // what the server held first
    ConflictSide Sent;  // what arrived later
};

struct SendReport {
    int Downloads = 0;     // downloads and files newly committed by the server
    int64_t Records = 0;   // records the server did not hold before
    int AlreadyThere = 0;  // found on the server already (sent before, from here or a copy)
    int Unsent = 0;        // still unsent afterwards
    std::vector<ServerConflict> Conflicts;  // found by this send
    ServerProblem Problem;                  // why the send stopped early, if it did
};

// Progress: downloads done so far of how many.
using SendProgress = std::function<void(int done, int total)>;

// Sends every download of the local archive that the server has not committed
// yet, naming the site given (this PC's name when empty). Uses the calling
// thread (the local archive's thread).
SendReport SendUnsent(Archive& local, const ArchiveServerAddress& server,
                      const std::string& site = {}, const SendProgress& progress = {});

// How many downloads of the local archive the server at the address has not
// committed (all of them when it was never reached); -1 when the local archive
// cannot be read. For the status line, also while the server is away.
int CountUnsent(Archive& local, const ArchiveServerAddress& server);

// The user's summary of a send: what was sent, what is left, each conflict,
// and the problem.
std::string SendReportText(const TextTable& texts, const ArchiveServerAddress& server,
                           const SendReport& report);

// One conflict in the user's words.
std::string ConflictText(const TextTable& texts, const ServerConflict& conflict);

// The site a PC names when none is set: its own name.
std::string DefaultSite();
