/*
 * Carries out a deletion request on the local archive. It counts the scope, then, when a server is
 * named and unsent records are to be kept, sends to that server first so the local sent marks are
 * current. It then lets DeleteRetention delete or refuse. The server's address is brought to the
 * form the sent marks use through RetentionServerShown, and RetentionOutcomeText turns each
 * outcome into the retention texts.
 */
#include "archive/RetentionRun.h"

#include <cstdio>

#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveServerAddress.h"
#include "archive/RetentionTexts.h"

// Gives "" both when no server is named and when the address cannot be read. The caller tells the
// two apart by the address itself, as RunRetention does.
std::string RetentionServerShown(const std::string& server) {
    if (server.empty()) return {};
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    if (read.Problem != AddressProblem::None) return {};
    return read.Address.Shown();
}

// Falls back to the address without its password, so a message can still name a server whose
// address did not parse.
std::string RetentionServerText(const std::string& server) {
    const std::string shown = RetentionServerShown(server);
    return shown.empty() ? AddressWithoutPassword(server) : shown;
}

// Counts against the server's shown form, so records marked as sent there are not counted as
// unsent. Nothing goes over the network.
RetentionCount PreviewRetention(Archive& local, const RetentionRequest& request) {
    return CountRetention(local, request.Scope, RetentionServerShown(request.Server));
}

RetentionOutcome RunRetention(Archive& local, const RetentionRequest& request,
                              const ArchiveOrigin& who, const TextTable& texts) {
    using Result = RetentionOutcome::Result;
    RetentionOutcome out;
    // This count uses no server and only learns whether the scope holds anything. If it fails, the
    // return leaves Outcome at its default, Failed.
    const RetentionCount before = CountRetention(local, request.Scope);
    if (before.Error.Failed()) {
        out.Error = before.Error;
        return out;
    }
    out.Records = before.Records;
    // An empty scope returns before any send, so no server is contacted when there is nothing to
    // delete.
    if (before.Records == 0) {
        out.Outcome = Result::NothingToDelete;
        return out;
    }
    std::string shown;
    // With no server, or with IncludeUnsent, nothing is sent, and shown is still "" when it
    // reaches DeleteRetention.
    if (!request.Server.empty() && !request.IncludeUnsent) {
        // What the server does not hold yet goes there first; only a server
        // that answered tells which records it holds.
        const ArchiveSendOutcome sent = SendToArchiveServer(local, request.Server, texts);
        out.ServerText = sent.Text;
        shown = RetentionServerShown(request.Server);
        // A failed send refuses the deletion, and so does an address that cannot be read and
        // therefore cannot be matched to the sent marks. Records still holds the scope's count,
        // and ServerText keeps what the send reported.
        if (sent.Problem || shown.empty()) {
            out.Outcome = Result::ServerUnknown;
            return out;
        }
    }
    // d holds both the deletion's result and, when the deletion is refused, how many records the
    // server lacks.
    const RetentionDeletion d = DeleteRetention(local, request.Scope, who, shown);
    if (d.Deletion.Error.Failed()) {
        out.Error = d.Deletion.Error;
        return out;
    }
    if (d.Refused()) {
        out.Outcome = Result::NotOnServer;
        out.Unsent = d.Unsent;
        return out;
    }
    // Replaces the count taken before with the number actually deleted.
    out.Records = d.Deletion.RecordsDeleted;
    out.Outcome = Result::Deleted;
    return out;
}

std::string RetentionScopeText(const TextTable& texts, const RetentionScope& scope) {
    // A scope without Before names a device by its serial instead of a day.
    if (!scope.Before) return FillFormat(Text(texts, kRetentionScopeDevice), {scope.Serial});
    // Sixteen bytes hold "YYYY-MM-DD" and its terminator. For example, Year 2024, Month 3 and Day
    // 4 give "2024-03-04".
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", scope.Before->Year, scope.Before->Month,
                  scope.Before->Day);
    return FillFormat(Text(texts, kRetentionScopeBefore), {day});
}

std::string RetentionOutcomeText(const TextTable& texts, const RetentionRequest& request,
                                 const RetentionOutcome& outcome, const std::string& archiveName) {
    using Result = RetentionOutcome::Result;
    const std::string scope = RetentionScopeText(texts, request.Scope);
    // Each outcome fills its own text. ServerUnknown takes no values, and Failed is worded by the
    // archive's error text.
    switch (outcome.Outcome) {
        case Result::Deleted:
            return FillFormat(Text(texts, kRetentionDeleted),
                              {std::to_string(outcome.Records), scope, archiveName});
        case Result::NothingToDelete:
            return FillFormat(Text(texts, kRetentionNothing), {archiveName, scope});
        case Result::NotOnServer:
            return FillFormat(
                Text(texts, kRetentionNotOnServer),
                {std::to_string(outcome.Unsent), RetentionServerText(request.Server)});
        case Result::ServerUnknown:
            return Text(texts, kRetentionServerUnknown);
        case Result::Failed:
            return ArchiveErrorText(texts, outcome.Error);
    }
    // Reached only for a value outside the five handled above, and then gives an empty text.
    return {};
}
