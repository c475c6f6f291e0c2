/*
 * Puts a download into the local archive of a data folder, hides passwords in archive server
 * addresses, and reaches the archive server for sending and for reading. Each server function
 * reads the address with ReadArchiveServerAddress first. When the address has a problem, the
 * function stops there with the user's message and tries no connection. OpenServerArchive opens a
 * Qt SQL connection under a fresh name, prepares the server, checks its pooling and then attaches
 * an Archive to that connection. On any failure it removes that connection again.
 */
#include "archive/ArchiveKeeping.h"

#include <QSqlDatabase>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "archive/ArchiveServerAddress.h"
#include "archive/ArchiveServerConnection.h"
#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveServerTexts.h"
#include "archive/ServerPoolerProbe.h"

ArchiveKeepResult KeepDownload(const std::filesystem::path& dataFolder,
                               const ArchiveDownload& download, std::unique_ptr<Archive>* keepOpen,
                               const ArchiveOptions& options) {
    ArchiveKeepResult result;
    // Copied before the archive is opened, so a result whose open failed still tells whether the
    // download was complete.
    result.Complete = download.Value->Complete;
    const std::filesystem::path file = ArchiveFileIn(dataFolder);
    ArchiveError error;
    auto archive = Archive::Open(file, error, options);
    // No archive: ArchiveName falls back to the file named by the error, and Stored.Error carries
    // the failure so Ok() is false. keepOpen is left untouched.
    if (!archive) {
        result.ArchiveName = error.File;
        result.Stored.Error = error;
        return result;
    }
    result.ArchiveName = archive->Name();
    result.Stored = StoreDownload(*archive, download);
    // Handed out only after storing; without keepOpen the archive is destroyed when this function
    // returns.
    if (keepOpen) *keepOpen = std::move(archive);
    return result;
}

std::string AddressWithoutPassword(std::string address) {
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos) {
        const size_t at = address.find('@', scheme + 3);
        const size_t colon = address.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            address.replace(colon + 1, at - colon - 1, "***");
    }
    // A lower-case copy finds the keys in any case. Every replacement is made in both strings, so
    // their positions stay the same.
    std::string lower = address;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* key : {"password=", "sslpassword="}) {
        for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
            const size_t value = at + std::strlen(key);
            // A value ends at a space (key=value form), at an '&' (URL query) or else at the end:
            // "host=a Password=x user=b" becomes "host=a Password=*** user=b".
            size_t end = address.find_first_of(" &", value);
            if (end == std::string::npos) end = address.size();
            address.replace(value, end - value, "***");
            lower.replace(value, end - value, "***");
        }
    }
    return address;
}

std::string ArchiveServerAddressProblem(const std::string& server, const TextTable& texts) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    // A password gets its own message, which names where a password file belongs; other problems
    // carry the reader's detail. Both show the address with its password hidden.
    if (read.Problem == AddressProblem::HasPassword)
        return FillFormat(Text(texts, kArchiveServerAddressPassword),
                          {AddressWithoutPassword(server), PasswordFilePlace()});
    if (read.Problem != AddressProblem::None)
        return FillFormat(Text(texts, kArchiveServerAddressUnreadable),
                          {AddressWithoutPassword(server), read.Detail});
    return {};
}

ArchiveSendOutcome SendToArchiveServer(Archive& local, const std::string& server,
                                       const TextTable& texts, const std::string& site) {
    ArchiveSendOutcome outcome;
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    // An unusable address: nothing is sent, Unsent stays -1 (not known) and Text is the message
    // ArchiveServerAddressProblem gives.
    if (read.Problem != AddressProblem::None) {
        outcome.Problem = true;
        outcome.Text = ArchiveServerAddressProblem(server, texts);
        return outcome;
    }
    // Unsent and Problem come from the report, so AllSent() holds only when the send raised no
    // problem and left nothing behind.
    outcome.Report = SendUnsent(local, read.Address, site);
    outcome.Unsent = outcome.Report.Unsent;
    outcome.Problem = static_cast<bool>(outcome.Report.Problem);
    outcome.Text = SendReportText(texts, read.Address, outcome.Report);
    return outcome;
}

int UnsentDownloads(Archive& local, const std::string& server) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    // -1 marks an address that cannot be used; nothing is counted then.
    if (read.Problem != AddressProblem::None) return -1;
    return CountUnsent(local, read.Address);
}

std::unique_ptr<Archive> OpenServerArchive(const std::string& server, const TextTable& texts,
                                           std::string& problem) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(server);
    if (read.Problem != AddressProblem::None) {
        problem = ArchiveServerAddressProblem(server, texts);
        return nullptr;
    }
    // Each call gets a new connection name, so two server archives open at once never share a Qt
    // connection. The attached Archive goes on using this name.
    const QString connection = "brev-fleet-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ServerProblem failure = OpenArchiveServer(read.Address, connection);
    // The name is removed here, as on every failure below, so a failed call leaves no connection
    // behind.
    if (failure) {
        QSqlDatabase::removeDatabase(connection);
        problem = ServerProblemText(texts, read.Address, failure);
        return nullptr;
    }
    ArchiveError error;
    std::unique_ptr<Archive> archive;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        std::string serverId;
        // Each step runs only if the one before found no problem: the server is prepared, then
        // checked for a pooler in transaction mode, and only then attached.
        failure = PrepareServer(db, &serverId);
        if (!failure) failure = CheckNotTransactionPooled(read.Address, db);
        if (!failure) archive = Archive::Attach(connection, read.Address.Shown(), error);
    }
    if (!archive) {
        QSqlDatabase::removeDatabase(connection);
        // A set failure means the server or the pooler check stopped the open; otherwise Attach
        // failed and its ArchiveError says why.
        problem = failure ? ServerProblemText(texts, read.Address, failure)
                          : ArchiveErrorText(texts, error);
    }
    return archive;
}
