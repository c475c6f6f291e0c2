#pragma once
// A private PostgreSQL cluster for one test program: initdb into a temporary
// folder, a server that listens only on 127.0.0.1 at a free port, a database
// and a role with a password. Everything is stopped and removed when the object
// goes, and also when the test program dies: a small watchdog process started
// with the cluster waits for the program's end and then stops the server and
// removes the folder. Every step is bounded in time.
//
// When the tests run as root (as in CI) the server runs as the system user
// "postgres", as PostgreSQL refuses to run as root.
//
//     PostgresServer server;
//     if (!server.Start()) SkipOrFail(server.Error());   // see PostgresRequired()
//     ... connect to 127.0.0.1:server.Port(), database server.Database(),
//         user server.User(), password server.Password() ...
//
// POSIX only: on other systems Start() fails with a message saying so.

#include <chrono>
#include <string>
#include <vector>

struct PostgresServerOptions {
    // TLS with a self-signed certificate made for the cluster (openssl); without
    // it the server refuses TLS.
    bool tls = false;
    // With tls: the server's certificate and key (files the test made, say
    // signed by an authority of its own), copied into the cluster instead of
    // a self-signed certificate.
    std::string certificateFile;
    std::string keyFile;
};

class PostgresServer {
  public:
    explicit PostgresServer(PostgresServerOptions options = {});
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Creates the cluster (the first time) and starts the server; false with
    // Error() saying why. After Stop() it starts the same cluster again on the
    // same port.
    bool Start();
    // Stops the server at once (running sessions are cut off, as when a server
    // dies), keeping its data. False with Error() when it did not stop.
    bool Stop();
    bool Running() const { return running_; }

    // Runs SQL as the cluster's superuser in a database (psql); the output
    // (unaligned, tuples only) goes to *out. False with Error() on failure.
    bool Sql(const std::string& sql, std::string* out = nullptr,
             const std::string& database = "postgres");

    const std::string& Error() const { return error_; }
    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return port_; }
    // The database and the role (its owner) the tests connect as.
    std::string Database() const { return "fleet"; }
    std::string User() const { return "brev_tester"; }
    std::string Password() const { return "Pa ss'w:o\\rd;1"; }
    // The folder of the cluster (its data is in Folder()/data).
    const std::string& Folder() const { return folder_; }
    // The certificate of a TLS server (to check it in verify-ca mode).
    std::string CertificateFile() const;

  private:
    bool Create();
    bool Configure();
    // Runs a program (as the server's user when asRoot_) and waits for it up to
    // the deadline; its output goes to *out.
    bool Run(std::vector<std::string> argv, std::string* out,
             std::chrono::seconds deadline = std::chrono::seconds(60), bool asServerUser = true);
    std::string Bin(const std::string& program) const;
    bool StartWatchdog();

    PostgresServerOptions options_;
    std::string bindir_;
    std::string folder_;
    std::string error_;
    int port_ = 0;
    bool created_ = false;
    bool running_ = false;
    bool asRoot_ = false;
    int watchdogPipe_ = -1;
    int watchdogPid_ = -1;
};

// True when the environment asks the PostgreSQL tests to fail rather than be
// skipped when no server can be started (BREV_REQUIRE_POSTGRES=1, set by CI).
bool PostgresRequired();

// In a test (or SetUp): skips it with the reason when the server could not be
// started, or fails it when a server is required.
#define BREV_NEED_POSTGRES(server)                                                      \
    do {                                                                                \
        if (!(server).Running()) {                                                      \
            if (PostgresRequired())                                                     \
                FAIL() << "PostgreSQL is required (BREV_REQUIRE_POSTGRES=1) but could " \
                          "not be started: "                                            \
                       << (server).Error();                                             \
            GTEST_SKIP() << "No PostgreSQL server could be started, so this test is "   \
                            "skipped: "                                                 \
                         << (server).Error();                                           \
        }                                                                               \
    } while (false)
