#pragma once
// A PgBouncer connection pooler for one test, in front of a private PostgreSQL
// cluster (PostgresServer.h): listens on 127.0.0.1 at a free port, knows the
// cluster's test user by its password (auth_file, SCRAM), and pools in the
// mode asked for. Stopped and its folder removed when the object goes. As
// root it runs as the system user "postgres" (it refuses to run as root).
//
// POSIX only; Start() fails saying why when pgbouncer is not installed.

#include <string>

#include "support/PostgresServer.h"

class PgBouncer {
  public:
    // mode: "transaction", "session" or "statement".
    PgBouncer(const PostgresServer& server, std::string mode);
    ~PgBouncer();
    PgBouncer(const PgBouncer&) = delete;
    PgBouncer& operator=(const PgBouncer&) = delete;

    bool Start();
    bool Running() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    // What pgbouncer wrote (its log).
    std::string Log() const;

  private:
    const PostgresServer& server_;
    std::string mode_;
    std::string folder_;
    std::string error_;
    int port_ = 0;
    int pid_ = -1;
};
