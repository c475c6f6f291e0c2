/*
 * Sets up a private PostgreSQL cluster for a test on POSIX systems. Create finds the server
 * programs, makes a temporary folder, starts a watchdog, runs initdb, installs or generates a TLS
 * certificate when asked and writes the listening settings. Start runs pg_ctl, retries with a new
 * port when binding fails, and on the first start creates the test role and database. Every
 * external program goes through Run, which logs its output to command.log, kills its process group
 * at the deadline and records failures in error_. The watchdog, a detached shell, stops the
 * cluster and deletes the folder once its pipe closes.
 */
#include "support/PostgresServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Only the exact value 1 gives true; an unset variable or any other value gives false.
bool PostgresRequired() {
    const char* value = std::getenv("BREV_REQUIRE_POSTGRES");
    return value && std::string(value) == "1";
}

#ifdef _WIN32

// On Windows the server never starts; Stop reports success and Sql reports failure.
PostgresServer::PostgresServer(PostgresServerOptions options) : options_(options) {}
PostgresServer::~PostgresServer() = default;
bool PostgresServer::Start() {
    error_ = "the test server is started only on POSIX systems";
    return false;
}
bool PostgresServer::Stop() {
    return true;
}
bool PostgresServer::Sql(const std::string&, std::string*, const std::string&) {
    return false;
}
std::string PostgresServer::CertificateFile() const {
    return {};
}

#else

namespace {

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// A word for /bin/sh: in single quotes, with every ' written as '\''.
std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    // For it's the result is 'it'\''s': the quoting is closed, an escaped quote follows, and the
    // quoting opens again.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An SQL string literal.
std::string SqlLiteral(const std::string& s) {
    std::string out = "'";
    // For it's the result is 'it''s'.
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The folder of the PostgreSQL programs: BREV_PG_BINDIR, pg_config --bindir, or
// Debian's place for version 15.
std::string FindBindir() {
    // An empty BREV_PG_BINDIR is ignored. pg_config's answer is used only when initdb is
    // executable there; the fixed fallback is returned unchecked, and Create reports it if the
    // programs are absent.
    if (const char* dir = std::getenv("BREV_PG_BINDIR"); dir && *dir) return dir;
    if (FILE* p = ::popen("pg_config --bindir 2>/dev/null", "r")) {
        char buffer[512] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, p);
        ::pclose(p);
        const std::string dir = Trimmed(std::string(buffer, n));
        if (!dir.empty() && IsExecutable(dir + "/initdb")) return dir;
    }
    return "/usr/lib/postgresql/15/bin";
}

// A TCP port on 127.0.0.1 that is free now (the kernel's choice).
int FreePort() {
    // The port is only known to be free at this moment; Start retries when the server then fails
    // to bind it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Empty when the file cannot be opened.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The program folder and whether the process runs as root are fixed here, once; later changes to
// the environment or the effective user have no effect.
PostgresServer::PostgresServer(PostgresServerOptions options)
    : options_(options), bindir_(FindBindir()), asRoot_(::geteuid() == 0) {}

PostgresServer::~PostgresServer() {
    // A running cluster is stopped through pg_ctl first. Closing the write end then gives the
    // watchdog's cat end of file, and the watchdog removes the folder; it gets 30 seconds before
    // SIGKILL.
    if (running_) Stop();
    // The watchdog removes the folder once its pipe closes.
    if (watchdogPipe_ >= 0) ::close(watchdogPipe_);
    if (watchdogPid_ > 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (::waitpid(watchdogPid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(watchdogPid_, SIGKILL);
                ::waitpid(watchdogPid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::string PostgresServer::Bin(const std::string& program) const {
    return bindir_ + "/" + program;
}

std::string PostgresServer::CertificateFile() const {
    return folder_ + "/data/server.crt";
}

// argv is taken by value because the runuser words are put in front of it and execv needs char
// pointers into these strings. args points into argv, so argv must not change after args is built.
bool PostgresServer::Run(std::vector<std::string> argv, std::string* out,
                         std::chrono::seconds deadline, bool asServerUser) {
    if (asRoot_ && asServerUser)
        argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    const std::string log = folder_ + "/command.log";
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // Output and errors go to command.log, which each run truncates, so out and error_ hold
        // only this command's output; stdin reads /dev/null.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (null >= 0) ::dup2(null, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    bool timedOut = false;
    // The loop polls every 5 ms instead of blocking in waitpid, so that the deadline can be
    // enforced.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string output = FileText(log);
    if (out) *out = output;
    if (timedOut) {
        // With the runuser prefix {runuser, -u, postgres, --, psql, ...}, index 4 is psql, so the
        // message names the program rather than runuser.
        error_ = argv[asRoot_ && asServerUser ? 4 : 0] + " took longer than " +
                 std::to_string(deadline.count()) + " s: " + output;
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // 127 here means that execv failed in the child; an end by a signal is shown as status -1.
        error_ = argv[asRoot_ && asServerUser ? 4 : 0] + " failed (status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): " + output;
        return false;
    }
    return true;
}

bool PostgresServer::StartWatchdog() {
    int fds[2];
    // O_CLOEXEC keeps programs started later by exec from inheriting the write end, which would
    // keep the watchdog from ever seeing the pipe close.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    // The watchdog stops the cluster with pg_ctl in immediate mode and discards pg_ctl's output;
    // rm runs whatever pg_ctl's result.
    std::string stop = ShellQuoted(Bin("pg_ctl")) + " stop -m immediate -w -t 20 -D " +
                       ShellQuoted(folder_ + "/data");
    if (asRoot_) stop = "/usr/sbin/runuser -u postgres -- " + stop;
    const std::string script =
        "cat >/dev/null; " + stop + " >/dev/null 2>&1; rm -rf " + ShellQuoted(folder_);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // A session of its own, so that an interrupt of the test program does not
        // reach it before it has cleaned up.
        ::setsid();
        ::dup2(fds[0], 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    // The parent keeps only the write end. Closing it, in the destructor or because the process
    // ends, is what makes the watchdog act.
    watchdogPipe_ = fds[1];
    watchdogPid_ = pid;
    return true;
}

bool PostgresServer::Create() {
    if (!IsExecutable(Bin("initdb")) || !IsExecutable(Bin("pg_ctl"))) {
        error_ = "no PostgreSQL programs in " + bindir_ +
                 " (install the Debian package postgresql, or set BREV_PG_BINDIR)";
        return false;
    }
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    // As root the server must run as postgres, so the folder goes to that user; otherwise
    // everything keeps the caller's ids.
    if (asRoot_) {
        const passwd* user = ::getpwnam("postgres");
        if (!user) {
            error_ =
                "the tests run as root and there is no system user postgres to run the "
                "server as";
            return false;
        }
        uid = user->pw_uid;
        gid = user->pw_gid;
    }
    // /tmp when root: a TMPDIR under root's home is not open to the postgres user.
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp && !asRoot_) base = tmp;
    std::string pattern = base + "/brev-pg-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder in " + base;
        return false;
    }
    folder_ = pattern;
    // When the chown fails, no watchdog exists yet, so the empty folder is removed here and
    // folder_ cleared.
    if (asRoot_ && ::chown(folder_.c_str(), uid, gid) != 0) {
        error_ = "cannot give " + folder_ + " to the postgres user";
        ::rmdir(folder_.c_str());
        folder_.clear();
        return false;
    }
    // From here on, the watchdog removes the folder whenever Create or a later step fails.
    if (!StartWatchdog()) return false;

    // The password file of initdb's superuser is not needed: local connections
    // (the socket in the folder) are trusted, TCP ones need a password.
    if (!Run({Bin("initdb"), "-D", folder_ + "/data", "-U", "postgres", "-E", "UTF8", "--locale=C",
              "--auth-local=trust", "--auth-host=scram-sha-256", "--no-sync"},
             nullptr, std::chrono::seconds(120)))
        return false;

    if (options_.tls && !options_.certificateFile.empty()) {
        const std::string data = folder_ + "/data";
        std::error_code copied;
        for (const auto& [from, to] : {std::pair{options_.certificateFile, data + "/server.crt"},
                                       std::pair{options_.keyFile, data + "/server.key"}}) {
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                       copied);
            // copy_file reports errors through copied instead of throwing; a failure there or in
            // chown ends Create.
            if (copied || ::chown(to.c_str(), uid, gid) != 0) {
                error_ = "cannot give the server its certificate " + from;
                return false;
            }
        }
        // The server refuses a key that others may read.
        ::chmod((data + "/server.key").c_str(), 0600);
    } else if (options_.tls) {
        const std::string data = folder_ + "/data";
        if (!Run({"/usr/bin/openssl", "req", "-new", "-x509", "-days", "2", "-nodes", "-newkey",
                  "rsa:2048", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                  "-keyout", data + "/server.key", "-out", data + "/server.crt"},
                 nullptr, std::chrono::seconds(60)))
            return false;
        ::chmod((data + "/server.key").c_str(), 0600);
    }
    // created_ records that initdb has succeeded, so Start does not run Create again.
    created_ = true;
    return Configure();
}

bool PostgresServer::Configure() {
    port_ = FreePort();
    if (port_ == 0) {
        error_ = "no free TCP port on 127.0.0.1";
        return false;
    }
    // The settings are appended to postgresql.auto.conf, where a later line wins over an earlier
    // one, so the port written by a retry in Start replaces the previous one.
    std::ofstream conf(folder_ + "/data/postgresql.auto.conf", std::ios::app);
    conf << "listen_addresses = '127.0.0.1'\n"
         << "port = " << port_ << "\n"
         << "unix_socket_directories = '" << folder_
         << "'\n"
         // Off: the tests stop the server as if it had died, which the page cache
         // of the system outlives; commits stay synchronous, so none is lost.
         << "fsync = off\n"
         << "full_page_writes = off\n"
         << "max_connections = 40\n"
         << "shared_buffers = 16MB\n"
         << "ssl = " << (options_.tls ? "on" : "off") << "\n";
    if (options_.tls)
        conf << "ssl_cert_file = 'server.crt'\n"
             << "ssl_key_file = 'server.key'\n";
    conf.close();
    // The stream's state after close shows whether any write or the final flush failed.
    if (!conf) {
        error_ = "cannot write the server's settings in " + folder_;
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    if (running_) return true;
    const bool first = !created_;
    if (first && !Create()) return false;
    // A port taken by someone else between FreePort() and the start: try another.
    for (int attempt = 0;; ++attempt) {
        if (Run({Bin("pg_ctl"), "start", "-w", "-t", "60", "-D", folder_ + "/data", "-l",
                 folder_ + "/server.log"},
                nullptr, std::chrono::seconds(90)))
            break;
        const std::string log = FileText(folder_ + "/server.log");
        // Only the first start retries, only when the server log shows a bind failure, and at most
        // four starts are tried in all (attempts 0 to 3); otherwise the server log is added to
        // Run's error.
        if (!first || attempt >= 3 || log.find("could not bind") == std::string::npos) {
            error_ += "\nserver log:\n" + log;
            return false;
        }
        if (!Configure()) return false;
    }
    running_ = true;
    if (first) {
        // Runs once, over the local socket as the postgres superuser; only the password is quoted
        // as a literal, while the role and database names are put in as they are.
        const std::string setup = "CREATE ROLE " + User() + " LOGIN PASSWORD " +
                                  SqlLiteral(Password()) + ";\nCREATE DATABASE " + Database() +
                                  " OWNER " + User() + ";\n";
        if (!Sql(setup)) return false;
    }
    return true;
}

bool PostgresServer::Stop() {
    if (!running_) return true;
    // When pg_ctl fails, running_ stays true, so a later Stop or the destructor tries again.
    if (!Run({Bin("pg_ctl"), "stop", "-m", "immediate", "-w", "-t", "30", "-D", folder_ + "/data"},
             nullptr, std::chrono::seconds(60)))
        return false;
    running_ = false;
    return true;
}

bool PostgresServer::Sql(const std::string& sql, std::string* out, const std::string& database) {
    // The SQL is passed in a file, so it needs no shell or argument quoting, and mode 0644 lets
    // another user read it. -h with the folder connects through the socket there, which initdb
    // trusts. -A and -t give bare rows in out, and ON_ERROR_STOP turns any failing statement into
    // a nonzero exit.
    const std::string file = folder_ + "/statement.sql";
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f << sql;
    }
    ::chmod(file.c_str(), 0644);
    return Run({Bin("psql"), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", folder_, "-p",
                std::to_string(port_), "-U", "postgres", "-d", database, "-f", file},
               out, std::chrono::seconds(60));
}

#endif
