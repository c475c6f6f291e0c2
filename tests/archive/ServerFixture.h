#pragma once
// The PostgreSQL servers of the shared-archive tests (started once per test
// program, on first use) and a password file for libpq.

#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "archive/ArchiveServerAddress.h"
#include "support/PostgresServer.h"
#include "support/ScopedEnvironment.h"

// A server without TLS, and one with TLS (a self-signed certificate).
inline PostgresServer& PlainServer() {
    static PostgresServer server;
    static const bool started = server.Start();
    (void)started;
    return server;
}
inline PostgresServer& TlsServer() {
    static PostgresServer server(PostgresServerOptions{.tls = true});
    static const bool started = server.Start();
    (void)started;
    return server;
}

// A password file with one line for the server's database and user, named by
// PGPASSFILE while it lives (libpq reads it only when it is not readable by
// others, so it is made 0600).
class PasswordFile {
  public:
    PasswordFile(const PostgresServer& server, const std::string& password)
        : path_(folder_.filePath("pgpass").toStdString()), variable_("PGPASSFILE", path_.c_str()) {
        std::ofstream out(path_, std::ios::binary);
        out << server.Host() << ':' << server.Port() << ":*:" << server.User() << ':'
            << Escaped(password) << '\n';
        out.close();
        ::chmod(path_.c_str(), 0600);
    }
    const std::string& Path() const { return path_; }

  private:
    // ":" and "\" are written with a backslash in front.
    static std::string Escaped(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == ':' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }
    QTemporaryDir folder_;
    std::string path_;
    ScopedEnvironment variable_;
};

// The URL of a database of the server, with extra settings ("sslmode=require").
inline std::string ServerUrl(const PostgresServer& server, const std::string& database,
                             const std::string& settings = "") {
    return "postgresql://" + server.User() + "@" + server.Host() + ":" +
           std::to_string(server.Port()) + "/" + database +
           (settings.empty() ? "" : "?" + settings);
}

// A fresh database owned by the test user, for one test.
inline std::string FreshDatabase(PostgresServer& server, const std::string& name) {
    server.Sql("DROP DATABASE IF EXISTS " + name + " WITH (FORCE);\nCREATE DATABASE " + name +
               " OWNER " + server.User() + ";\n");
    return name;
}
