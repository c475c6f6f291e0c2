#pragma once
// The address of the shared archive server: a PostgreSQL connection URL
// (postgresql://user@host:port/database?sslmode=require) or a key=value string
// (host=... port=... dbname=... user=... sslmode=...), read into what a Qt SQL
// QPSQL connection takes. The password never comes from the address: libpq
// reads it from the standard password file (PGPASSFILE, ~/.pgpass,
// %APPDATA%\postgresql\pgpass.conf), and an address that holds one is refused.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ArchiveServerAddress {
    std::string Host;      // empty: libpq's default
    int Port = -1;         // -1: libpq's default (5432)
    std::string Database;  // empty: the user's name
    std::string User;      // empty: the system user's name
    // The other libpq settings (sslmode, sslrootcert, connect_timeout, ...), in
    // the order given; connect_timeout is added when the address has none.
    std::vector<std::pair<std::string, std::string>> Options;

    // The options as QSqlDatabase::setConnectOptions takes them (key=value
    // separated by ";", values quoted the libpq way where needed).
    std::string ConnectOptions() const;
    // host:port/database as messages show it (never a password).
    std::string Shown() const;
    // The sslmode asked for ("prefer", libpq's default, when none).
    std::string SslMode() const;
    // The certificate of the authority the server's certificate is checked
    // against (sslrootcert; libpq's own place when none is given).
    std::string RootCertificate() const;
};

enum class AddressProblem {
    None,
    HasPassword,  // a password (or a key's passphrase) in the address
    Unreadable,   // not a URL or key=value string, or a bad value
};

struct ArchiveServerAddressRead {
    AddressProblem Problem = AddressProblem::None;
    std::string Detail;  // what is wrong, for the message
    ArchiveServerAddress Address;
};

ArchiveServerAddressRead ReadArchiveServerAddress(std::string_view text);

// Where libpq looks for the password file on this system (for messages).
std::string PasswordFilePlace();
