/*
 * Runs a pgbouncer process for one test and removes it afterwards. Start writes an auth file and
 * an ini into a new /tmp folder and, as root, gives them to the postgres user. It then forks and
 * execs the program and polls the chosen port until it accepts a connection, the child ends or 20
 * seconds pass. The destructor stops the process and deletes the folder. On Windows, Start always
 * fails with a message and Log is empty.
 */
#include "support/PgBouncer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32

PgBouncer::PgBouncer(const PostgresServer& server, std::string mode)
    : server_(server), mode_(std::move(mode)) {}
PgBouncer::~PgBouncer() = default;
bool PgBouncer::Start() {
    error_ = "the test pooler is started only on POSIX systems";
    return false;
}
std::string PgBouncer::Log() const {
    return {};
}

#else

namespace {

constexpr const char* kProgram = "/usr/sbin/pgbouncer";

// Binds port 0 on loopback so that the kernel picks a free port, reads the number back and closes
// the socket; returns 0 when socket, bind or getsockname fails.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// True when something accepts a connection on the port at this moment; the connection is closed at
// once.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A word of pgbouncer's auth_file: in double quotes, each " doubled.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // For a"b the result is "a""b".
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

PgBouncer::PgBouncer(const PostgresServer& server, std::string mode)
    : server_(server), mode_(std::move(mode)) {}

// Polls every 10 ms and sends SIGKILL after ten seconds, so a pooler that ignores SIGTERM cannot
// hang the test; a pooler that never listened in time still has pid_ set and is stopped here.
PgBouncer::~PgBouncer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // folder_ is set as soon as the folder exists, so a Start that failed later still has its
    // files removed.
    if (!folder_.empty()) {
        for (const char* file : {"/pgbouncer.ini", "/users.txt", "/pgbouncer.log"})
            ::unlink((folder_ + file).c_str());
        ::rmdir(folder_.c_str());
    }
}

std::string PgBouncer::Log() const {
    std::ifstream in(folder_ + "/pgbouncer.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PgBouncer::Start() {
    if (::access(kProgram, X_OK) != 0) {
        error_ = "no pgbouncer (install the Debian package pgbouncer)";
        return false;
    }
    const bool root = ::geteuid() == 0;
    std::string pattern = "/tmp/brev-pgbouncer-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    folder_ = pattern;
    // uid and gid default to the caller's own ids, so without root the chown calls below leave the
    // owner as it is.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (root) {
        const passwd* user = ::getpwnam("postgres");
        if (!user) {
            error_ = "no system user postgres to run pgbouncer as";
            return false;
        }
        uid = user->pw_uid;
        gid = user->pw_gid;
    }
    port_ = FreePort();
    {
        // The scope closes both streams, which flushes the files before they are chowned and read
        // by the child.
        std::ofstream users(folder_ + "/users.txt", std::ios::binary);
        users << Quoted(server_.User()) << ' ' << Quoted(server_.Password()) << '\n';
        std::ofstream ini(folder_ + "/pgbouncer.ini", std::ios::binary);
        ini << "[databases]\n"
            << "* = host=" << server_.Host() << " port=" << server_.Port() << "\n"
            << "[pgbouncer]\n"
            << "listen_addr = 127.0.0.1\n"
            << "listen_port = " << port_ << "\n"
            << "unix_socket_dir =\n"
            << "auth_type = scram-sha-256\n"
            << "auth_file = " << folder_ << "/users.txt\n"
            << "pool_mode = " << mode_
            << "\n"
            // Fewer connections to the server than PCs, so that they share them.
            << "default_pool_size = 2\n"
            << "max_client_conn = 100\n"
            << "logfile = " << folder_ << "/pgbouncer.log\n"
            << "pidfile =\n";
    }
    // The empty name stands for the folder itself; the log is left out because pgbouncer creates
    // it later as its own user.
    for (const char* file : {"", "/pgbouncer.ini", "/users.txt"}) {
        if (::chown((folder_ + file).c_str(), uid, gid) != 0) {
            error_ = "cannot give " + folder_ + file + " to the pooler's user";
            return false;
        }
    }
    ::chmod((folder_ + "/users.txt").c_str(), 0600);

    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // O_CLOEXEC closes this extra descriptor at exec, while its dup2 copies on 0, 1 and 2 stay
        // open.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Groups and gid are dropped before the uid, because afterwards the process may no longer
        // change them; 126 marks a failed switch and 127 a failed exec.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        const std::string ini = folder_ + "/pgbouncer.ini";
        ::execl(kProgram, kProgram, ini.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(port_)) {
        int status = 0;
        // A child that ended is reaped and pid_ cleared, so the destructor does not signal that
        // process id again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "pgbouncer ended at its start: " + Log();
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            error_ = "pgbouncer did not listen in time: " + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

#endif
