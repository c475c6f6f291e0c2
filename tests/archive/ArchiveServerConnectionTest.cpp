// Connecting to a real PostgreSQL server started by the test: the password from
// the password file, a wrong or missing password, TLS asked for and refused or
// given, and no server at the address. Each failure gets its own message.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "ServerFixture.h"
#include "archive/ArchiveServerConnection.h"

namespace {

// Opens a connection to url and closes it again; the problem, if any.
ServerProblem TryConnect(const std::string& url) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    EXPECT_EQ(read.Problem, AddressProblem::None) << read.Detail;
    ServerProblem problem;
    {
        problem = OpenArchiveServer(read.Address, "connection-test");
        if (!problem) {
            QSqlDatabase db = QSqlDatabase::database("connection-test", false);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT current_user") && q.next());
            EXPECT_EQ(q.value(0).toString().toStdString(), PlainServer().User());
        }
    }
    QSqlDatabase::removeDatabase("connection-test");
    return problem;
}

// The message a user would see for a problem with url.
std::string MessageFor(const std::string& url, const ServerProblem& problem) {
    return ServerProblemText(TextTable{}, ReadArchiveServerAddress(url).Address, problem);
}

TEST(ArchiveServerConnection, ThePasswordComesFromThePasswordFile) {
    PostgresServer& server = PlainServer();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    EXPECT_EQ(TryConnect(ServerUrl(server, server.Database())).Failure, ServerFailure::None);
}

TEST(ArchiveServerConnection, AWrongOrMissingPasswordIsSaidSo) {
    PostgresServer& server = PlainServer();
    BREV_NEED_POSTGRES(server);
    const std::string url = ServerUrl(server, server.Database());
    {
        PasswordFile passwords(server, "not the password");
        const ServerProblem problem = TryConnect(url);
        EXPECT_EQ(problem.Failure, ServerFailure::PasswordRefused) << problem.Detail;
        const std::string message = MessageFor(url, problem);
        EXPECT_NE(message.find("did not accept the password of user brev_tester"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(passwords.Path()), std::string::npos) << message;
    }
    {
        // A password file without a line for this server.
        PasswordFile passwords(server, "x");
        std::ofstream(passwords.Path(), std::ios::trunc) << "otherhost:1:*:nobody:x\n";
        EXPECT_EQ(TryConnect(url).Failure, ServerFailure::PasswordRefused);
    }
}

TEST(ArchiveServerConnection, TlsAskedForIsRefusedByAServerWithoutIt) {
    PostgresServer& server = PlainServer();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    const std::string url = ServerUrl(server, server.Database(), "sslmode=require");
    const ServerProblem problem = TryConnect(url);
    EXPECT_EQ(problem.Failure, ServerFailure::TlsRefused) << problem.Detail;
    EXPECT_NE(MessageFor(url, problem).find("(sslmode=require)"), std::string::npos);
    // Without the demand the same server is used unencrypted.
    EXPECT_EQ(TryConnect(ServerUrl(server, server.Database(), "sslmode=prefer")).Failure,
              ServerFailure::None);
}

TEST(ArchiveServerConnection, TlsAskedForIsUsedWhenTheServerOffersIt) {
    PostgresServer& server = TlsServer();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    const std::string url = ServerUrl(server, server.Database(), "sslmode=require");
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    ASSERT_EQ(OpenArchiveServer(read.Address, "tls-test").Failure, ServerFailure::None);
    {
        QSqlDatabase db = QSqlDatabase::database("tls-test", false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && q.next());
        EXPECT_TRUE(q.value(0).toBool());
    }
    QSqlDatabase::removeDatabase("tls-test");
    // Checked against the server's own certificate as the authority.
    EXPECT_EQ(TryConnect(ServerUrl(server, server.Database(),
                                   "sslmode=verify-full&sslrootcert=" + server.CertificateFile()))
                  .Failure,
              ServerFailure::None);
}

TEST(ArchiveServerConnection, NoServerAtTheAddressIsCannotConnect) {
    PostgresServer& server = PlainServer();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    // Port 1 on this machine: nobody listens there.
    const std::string url = "postgresql://brev_tester@127.0.0.1:1/fleet?connect_timeout=5";
    const ServerProblem problem = TryConnect(url);
    EXPECT_EQ(problem.Failure, ServerFailure::Unreachable) << problem.Detail;
    const std::string message = MessageFor(url, problem);
    EXPECT_NE(message.find("Cannot connect to the archive server 127.0.0.1:1/fleet"),
              std::string::npos)
        << message;
}

}  // namespace
