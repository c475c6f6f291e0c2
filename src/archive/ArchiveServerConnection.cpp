/*
 * Opens the QPSQL connection to the archive server and turns its failures into ServerProblem
 * values and then into user messages. OpenArchiveServer sets only the address fields that are
 * given, adds network time limits derived from kServerSilentAfter unless the address names them,
 * opens, and only then sets the session timeouts. libpq reports connection failures only as text,
 * so ClassifyServerError matches the simplified message against word lists, and its connected flag
 * chooses which lists apply. ServerProblemText fills each failure's format text with the address
 * as Shown and, where the text has room, the problem's Detail.
 */
#include "archive/ArchiveServerConnection.h"

#include <QSqlDriver>
#include <algorithm>
#include <array>

#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveServerTexts.h"
#include "archive/FleetSetupTexts.h"
#include "archive/ServerTransaction.h"

namespace {

// libpq's words (it reports connection failures only as text).
constexpr std::array kPasswordWords{"password authentication failed", "no password supplied",
                                    "password is required", "SCRAM authentication",
                                    "authentication failed"};
// Checked after the certificate words, so a refusal whose text also matches a certificate phrase
// is reported as CertificateRefused rather than TlsRefused.
constexpr std::array kTlsWords{"server does not support SSL", "SSL was required",
                               "does not support SSL"};
// The server's certificate was checked (sslmode verify-ca or verify-full) and
// did not pass, or there was nothing to check it against.
constexpr std::array kCertificateWords{"certificate verify failed", "does not match host name",
                                       "root certificate file", "server certificate for"};
// Only looked at once the connection had been made; a match makes the failure Lost before any
// timeout check runs.
constexpr std::array kLostWords{"server closed the connection unexpectedly",
                                "terminating connection",
                                "no connection to the server",
                                "could not receive data from server",
                                "could not send data to server",
                                "connection to server was lost",
                                "SSL SYSCALL error",
                                "SSL connection has been closed unexpectedly",
                                "the database system is shutting down",
                                "server conn crashed"};

// True when any word occurs in text as a substring. The match is case-sensitive, so the lists hold
// the phrases exactly as the driver writes them; an empty list gives false.
template <size_t N>
bool Mentions(const std::string& text, const std::array<const char*, N>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return text.find(w) != std::string::npos; });
}

// Prefers the database's own message and falls back to the driver's text when that is empty.
// simplified() folds line breaks and runs of spaces into single spaces, so a phrase wrapped over
// lines still matches and Detail stays on one line.
std::string Simplified(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    return text.simplified().toStdString();
}

}  // namespace

// Before a connection exists, order decides: certificate words, then TLS words, then password
// words, and anything else (including a connect timeout) is Unreachable. For example, "FATAL:
// password authentication failed for user x" gives PasswordRefused with that text as Detail.
ServerProblem ClassifyServerError(const QSqlError& error, bool connected) {
    const std::string text = Simplified(error);
    if (!connected) {
        if (Mentions(text, kCertificateWords)) return {ServerFailure::CertificateRefused, text};
        if (Mentions(text, kTlsWords)) return {ServerFailure::TlsRefused, text};
        if (Mentions(text, kPasswordWords)) return {ServerFailure::PasswordRefused, text};
        return {ServerFailure::Unreachable, text};
    }
    if (Mentions(text, kLostWords)) return {ServerFailure::Lost, text};
    // Cancelled by the lock or the statement timeout.
    const QString state = error.nativeErrorCode();
    // Either native code or the words of either timeout give TimedOut. Every other error on a made
    // connection counts as the server refusing the data.
    if (state == QLatin1String("55P03") || state == QLatin1String("57014") ||
        text.find("lock timeout") != std::string::npos ||
        text.find("statement timeout") != std::string::npos)
        return {ServerFailure::TimedOut, text};
    return {ServerFailure::RefusedData, text};
}

// On failure the connection name stays registered with QSqlDatabase, so the caller's
// removeDatabase is still needed.
ServerProblem OpenArchiveServer(const ArchiveServerAddress& address,
                                const QString& connectionName) {
    // Checked before addDatabase, so no connection name is registered when the plugin is absent.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return {ServerFailure::NoDriver, {}};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) return {ServerFailure::NoDriver, {}};
    // Empty fields and a port of -1 are left unset so that libpq applies its own defaults.
    if (!address.Host.empty()) db.setHostName(QString::fromStdString(address.Host));
    if (address.Port != -1) db.setPort(address.Port);
    if (!address.Database.empty()) db.setDatabaseName(QString::fromStdString(address.Database));
    if (!address.User.empty()) db.setUserName(QString::fromStdString(address.User));
    // A server whose network goes silent is noticed within a minute (unless
    // the address says otherwise): keepalive probes while waiting for an
    // answer, and a limit on data left unacknowledged.
    ArchiveServerAddress withLimits = address;
    // Adds a key only when the address does not already name it, so values given in the address
    // win; defaults go after the given options, which keep their order.
    const auto setDefault = [&](const std::string& key, const std::string& value) {
        for (const auto& [given, _] : withLimits.Options)
            if (given == key) return;
        withLimits.Options.emplace_back(key, value);
    };
    // Worked example: if kServerSilentAfter is 60 seconds, idle is 30 and interval 10, and with a
    // count of 3 that gives 30 + 3·10 = 60 seconds before a silent peer is dropped;
    // tcp_user_timeout becomes 60000.
    const long long silent = std::chrono::seconds(kServerSilentAfter).count();
    setDefault("keepalives", "1");
    setDefault("keepalives_idle", std::to_string(silent / 2));
    setDefault("keepalives_interval", std::to_string(silent / 6));
    setDefault("keepalives_count", "3");
    // tcp_user_timeout is in milliseconds, hence the factor of 1000.
    setDefault("tcp_user_timeout", std::to_string(silent * 1000));
    db.setConnectOptions(QString::fromStdString(withLimits.ConnectOptions()));
    // connected is false here, so an open failure is never Lost, only one of the connection
    // failures.
    if (!db.open()) return ClassifyServerError(db.lastError(), false);
    SetServerSessionTimeouts(db);
    return {};
}

// Each case picks one text and passes its values in the order of its "%s"; a missing user name is
// shown as "?".
std::string ServerProblemText(const TextTable& texts, const ArchiveServerAddress& address,
                              const ServerProblem& problem) {
    const std::string shown = address.Shown();
    switch (problem.Failure) {
        case ServerFailure::None:
            return {};
        case ServerFailure::NoDriver:
            return Text(texts, kArchiveServerNoDriver);
        case ServerFailure::Unreachable:
            return FillFormat(Text(texts, kArchiveServerUnreachable), {shown, problem.Detail});
        case ServerFailure::PasswordRefused:
            return FillFormat(Text(texts, kArchiveServerPasswordRefused),
                              {shown, address.User.empty() ? std::string("?") : address.User,
                               PasswordFilePlace()});
        case ServerFailure::TlsRefused:
            return FillFormat(Text(texts, kArchiveServerTlsRefused), {shown, address.SslMode()});
        case ServerFailure::Lost:
            return FillFormat(Text(texts, kArchiveServerLost), {shown, problem.Detail});
        case ServerFailure::RefusedData:
            return FillFormat(Text(texts, kArchiveServerRefusedData), {shown, problem.Detail});
        case ServerFailure::NewerSchema:
            // Fills in the server's version, carried in Detail, and then this program's version.
            return FillFormat(Text(texts, kArchiveServerNewerSchema),
                              {shown, problem.Detail, std::to_string(kArchiveServerSchemaVersion)});
        case ServerFailure::LocalArchive:
            return FillFormat(Text(texts, kArchiveServerLocalArchive), {shown, problem.Detail});
        case ServerFailure::EarlierLayout:
            return FillFormat(Text(texts, kFleetEarlierLayout), {shown});
        case ServerFailure::NotSetUp:
            return FillFormat(Text(texts, kFleetNotSetUp), {shown});
        case ServerFailure::LayoutDamaged:
            return FillFormat(Text(texts, kFleetLayoutDamaged), {shown, problem.Detail});
        case ServerFailure::TimedOut:
            return FillFormat(Text(texts, kFleetTimedOut), {shown, problem.Detail});
        case ServerFailure::CertificateRefused:
            return FillFormat(Text(texts, kFleetCertificateRefused),
                              {shown, address.RootCertificate(), problem.Detail});
        case ServerFailure::NoRights:
            return FillFormat(Text(texts, kFleetNoRights),
                              {address.User.empty() ? std::string("?") : address.User, shown});
        case ServerFailure::TransactionPooler:
            return FillFormat(Text(texts, kFleetTransactionPooler), {shown});
        case ServerFailure::MayNotSend:
            return FillFormat(
                Text(texts, kFleetMayNotSend),
                {address.User.empty() ? std::string("?") : address.User, shown, problem.Detail});
    }
    // Reached only for a Failure value that none of the named cases covers.
    return {};
}
