#pragma once
// Deleting records from the local archive as a user asks for it, the same way
// in both front ends. When an archive server is named, records it does not
// hold are never deleted unless the user asks for that explicitly: what is
// unsent is sent first, and a server that cannot be reached counts as not
// holding them (nobody can tell that it does).

#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveRetention.h"
#include "archive/ArchiveStore.h"
#include "core/TextTable.h"

struct RetentionRequest {
    RetentionScope Scope;
    std::string Server;          // the archive server's address, "" none
    bool IncludeUnsent = false;  // delete records the server does not hold too
};

// The server's address as the sent marks of the local archive name it; "" when
// none is named or the address cannot be read.
std::string RetentionServerShown(const std::string& server);

// The server as messages name it: host:port/database, or the address as given
// without its password when it cannot be read.
std::string RetentionServerText(const std::string& server);

// What the request would delete now, judged by what this PC knows was sent
// (nothing is sent or asked of the server).
RetentionCount PreviewRetention(Archive& local, const RetentionRequest& request);

struct RetentionOutcome {
    enum class Result {
        Deleted,
        NothingToDelete,
        NotOnServer,    // refused: some records are not on the server (Unsent)
        ServerUnknown,  // refused: the server could not be asked
        Failed,         // the archive could not be read or written (Error)
    };
    Result Outcome = Result::Failed;
    int Records = 0;         // deleted; for a refusal, those the scope holds
    int Unsent = 0;          // NotOnServer: records the server does not hold
    std::string ServerText;  // what sending to the server did, "" when not asked
    ArchiveError Error;

    bool Refused() const {
        return Outcome == Result::NotOnServer || Outcome == Result::ServerUnknown;
    }
};

// Deletes the request's records, logged with who and when.
RetentionOutcome RunRetention(Archive& local, const RetentionRequest& request,
                              const ArchiveOrigin& who, const TextTable& texts);

// The scope in the user's words ("the records taken before 2024-03-04").
std::string RetentionScopeText(const TextTable& texts, const RetentionScope& scope);

// The outcome in the user's words (without the server's own text).
std::string RetentionOutcomeText(const TextTable& texts, const RetentionRequest& request,
                                 const RetentionOutcome& outcome, const std::string& archiveName);
