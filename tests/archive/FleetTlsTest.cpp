// The archive server over TLS as a fleet runs it: the server's certificate is
// signed by an authority of its own (made by the test with openssl), and a PC
// checks it with sslmode=verify-full against that authority's certificate,
// host name (IP address) included. A certificate the PC's authority did not
// sign is refused before a password is sent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <fstream>
#include <sstream>
#include <vector>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveSend.h"

namespace {

const TextTable kNoTexts;

// Two certificate authorities, and a certificate for the server at 127.0.0.1
// signed by the first, in a temporary folder.
class Authorities {
  public:
    Authorities() {
        ok_ = MakeAuthority("fleet") && MakeAuthority("stranger") &&
              Openssl({"req", "-new", "-nodes", "-newkey", "rsa:2048", "-subj", "/CN=fleet-server",
                       "-keyout", Path("server.key"), "-out", Path("server.csr")}) &&
              Write("server.ext", "subjectAltName = IP:127.0.0.1\n") &&
              Openssl({"x509", "-req", "-in", Path("server.csr"), "-CA", Path("fleet.crt"),
                       "-CAkey", Path("fleet.key"), "-CAcreateserial", "-days", "2", "-extfile",
                       Path("server.ext"), "-out", Path("server.crt")});
    }
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    std::string File(const char* name) const { return Path(name).toStdString(); }

  private:
    QString Path(const char* name) const { return folder_.filePath(QLatin1String(name)); }
    // Makes a self-signed authority (req -x509) whose CA and keyCertSign extensions let it sign
    // the server certificate. Its key is left unencrypted (-nodes), so the signing step needs no
    // passphrase; the files are named <name>.key and <name>.crt.
    bool MakeAuthority(const char* name) {
        const QString n = QLatin1String(name);
        return Openssl({"req", "-x509", "-new", "-nodes", "-newkey", "rsa:2048", "-days", "2",
                        "-subj", "/CN=" + n + " authority", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign", "-keyout", Path(name) + ".key",
                        "-out", Path(name) + ".crt"});
    }
    // Returns true in every case so it can sit in the constructor's chain; a file that could not
    // be written shows up as the next openssl command failing.
    bool Write(const char* name, const char* text) {
        std::ofstream(Path(name).toStdString()) << text;
        return true;
    }
    // Runs openssl with a plain fork and exec (the thread sanitizer cannot
    // follow the way QProcess starts a program), its output into a file.
    bool Openssl(const QStringList& args) {
        // argv points into the strings of words, so words must not change once argv is built;
        // execvp needs the list to end with nullptr.
        std::vector<std::string> words{"openssl"};
        for (const QString& a : args) words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string log = Path("openssl.log").toStdString();
        // In the child, stdout and stderr both go to openssl.log, truncated each time, so the log
        // holds only the latest command's output. If exec fails, _exit(127) leaves without running
        // the parent's static destructors.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execvp("openssl", argv.data());
            ::_exit(127);
        }
        int status = 0;
        // Counts as a failure: a fork that did not happen, a lost wait, a command killed by a
        // signal, and any non-zero exit, including 127 from a child whose exec failed.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::ifstream in(log);
            std::stringstream said;
            said << in.rdbuf();
            error_ = "openssl " + args.join(' ').toStdString() + ": " + said.str();
            return false;
        }
        return true;
    }
    QTemporaryDir folder_;
    bool ok_ = false;
    std::string error_;
};

// Built on first use and shared by both tests and by SignedServer, so the openssl commands run
// once per test program.
Authorities& TestAuthorities() {
    static Authorities authorities;
    return authorities;
}

PostgresServer& SignedServer() {
    static PostgresServer server(
        PostgresServerOptions{.tls = true,
                              .certificateFile = TestAuthorities().File("server.crt"),
                              .keyFile = TestAuthorities().File("server.key")});
    // Start is tried only when the authorities were made, and only once, however many tests ask
    // for the server.
    static const bool started = TestAuthorities().Ok() && server.Start();
    (void)started;
    return server;
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value; on a
// problem the test goes on with whatever address was read.
ArchiveServerAddress AddressOf(const std::string& url) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    EXPECT_EQ(read.Problem, AddressProblem::None) << read.Detail;
    return read.Address;
}

class FleetTls : public ::testing::Test {
  protected:
    // The authorities are checked first, so a failing openssl command is reported with its own
    // output. The password file names itself in PGPASSFILE for as long as the fixture lives.
    void SetUp() override {
        ASSERT_TRUE(TestAuthorities().Ok()) << TestAuthorities().Error();
        BREV_NEED_POSTGRES(SignedServer());
        passwords_ = std::make_unique<PasswordFile>(SignedServer(), SignedServer().Password());
    }
    // Builds a URL that makes libpq check the server against the named authority file: fleet.crt
    // signed the server, stranger.crt did not.
    std::string Checked(const char* authority) {
        return ServerUrl(SignedServer(), SignedServer().Database(),
                         "sslmode=verify-full&sslrootcert=" + TestAuthorities().File(authority));
    }
    std::unique_ptr<PasswordFile> passwords_;
};

TEST_F(FleetTls, APcCheckingTheServerAgainstItsAuthoritySendsEncrypted) {
    const ArchiveServerAddress address = AddressOf(Checked("fleet.crt"));
    ASSERT_EQ(OpenArchiveServer(address, "fleet-tls").Failure, ServerFailure::None);
    {
        // Scoped so that db and q are gone before removeDatabase, as Qt expects when a connection
        // is removed; pg_stat_ssl shows whether this session's own backend is encrypted.
        QSqlDatabase db = QSqlDatabase::database("fleet-tls", false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && q.next());
        EXPECT_TRUE(q.value(0).toBool());
    }
    QSqlDatabase::removeDatabase("fleet-tls");

    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    ASSERT_FALSE(
        StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 5))).Error.Failed());
    const SendReport report = SendUnsent(*local, address);
    EXPECT_FALSE(report.Problem) << SendReportText(kNoTexts, address, report);
    EXPECT_EQ(report.Records, 5);
}

TEST_F(FleetTls, ACertificateAnotherAuthoritySignedIsRefused) {
    const ArchiveServerAddress address = AddressOf(Checked("stranger.crt"));
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    ASSERT_FALSE(
        StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 5))).Error.Failed());
    const SendReport report = SendUnsent(*local, address);
    // The send is refused, so the one download stays unsent, and the report text names the
    // authority file that was checked against.
    EXPECT_EQ(report.Problem.Failure, ServerFailure::CertificateRefused) << report.Problem.Detail;
    EXPECT_EQ(report.Unsent, 1);
    const std::string text = SendReportText(kNoTexts, address, report);
    EXPECT_NE(text.find(TestAuthorities().File("stranger.crt")), std::string::npos) << text;
}

}  // namespace
