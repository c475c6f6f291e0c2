#pragma once
// A connection to the shared archive server (Qt SQL, QPSQL driver) and what a
// failure of it means to the user: the server cannot be reached, it refused the
// password, it does not offer the TLS the address insists on, it stopped in the
// middle of a send, or it refused the data.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <string>

#include "archive/ArchiveServerAddress.h"
#include "core/TextTable.h"

enum class ServerFailure {
    None,
    NoDriver,            // Qt has no QPSQL driver here
    Unreachable,         // no server at the address (or not in time)
    PasswordRefused,     // wrong password, or none in the password file
    TlsRefused,          // sslmode asks for TLS and the server offers none
    Lost,                // the connection broke after it was made
    RefusedData,         // the server answered a statement with an error
    NewerSchema,         // the server's archive is newer than this program
    LocalArchive,        // the local archive could not be read or marked
    EarlierLayout,       // the server holds an archive of an earlier form
    NotSetUp,            // no archive on the server, and this login may not make it
    LayoutDamaged,       // the server's archive lacks tables, columns or indexes
    TimedOut,            // a statement waited for a lock, or ran, too long
    MayNotSend,          // the login lacks a sender's rights (which ones: Detail)
    CertificateRefused,  // sslmode=verify-*: the server's certificate did not pass
    NoRights,            // the archive is set up, but this login is in none of its roles
    TransactionPooler,   // reading through a pooler in transaction mode
};

struct ServerProblem {
    ServerFailure Failure = ServerFailure::None;
    std::string Detail;  // the server's or the driver's own words, or a version
    explicit operator bool() const { return Failure != ServerFailure::None; }
};

// Opens a connection named connectionName (added to QSqlDatabase; remove it
// with QSqlDatabase::removeDatabase when done). The password comes from the
// password file, which libpq reads by itself.
ServerProblem OpenArchiveServer(const ArchiveServerAddress& address, const QString& connectionName);

// What an error of the server connection means; connected: the connection had
// been made before (so a broken connection is Lost, not Unreachable).
ServerProblem ClassifyServerError(const QSqlError& error, bool connected);

// The message for the user (an empty text for no problem).
std::string ServerProblemText(const TextTable& texts, const ArchiveServerAddress& address,
                              const ServerProblem& problem);
