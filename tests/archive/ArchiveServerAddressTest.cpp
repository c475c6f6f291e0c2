// Reading the archive server's address: the URL and key=value forms, the
// settings passed on to libpq, and refusal of passwords and bad addresses.

#include <gtest/gtest.h>

#include "archive/ArchiveServerAddress.h"

namespace {

// One row of the table below: an address text and the parts expected from it. Port is -1 and a
// text part is empty wherever the address names none.
struct AddressCase {
    const char* text;
    const char* host;
    int port;
    const char* database;
    const char* user;
    const char* options;  // as handed to QSqlDatabase::setConnectOptions
};

TEST(ArchiveServerAddress, UrlAndKeyValueFormsGiveTheSameConnection) {
    // The expected settings show that connect_timeout=10 is added when the address gives none and
    // a given value (3) is kept. A value holding a blank is quoted, URL percent escapes (%40, %20)
    // are decoded, and the key=value form allows blanks around "=" and backslash escapes inside
    // quotes.
    const AddressCase cases[] = {
        {"postgresql://fleet@db.example.org:5433/breath?sslmode=require", "db.example.org", 5433,
         "breath", "fleet", "sslmode=require;connect_timeout=10"},
        {"postgres://db.example.org/breath", "db.example.org", -1, "breath", "",
         "connect_timeout=10"},
        {"postgresql://fle%40et@[::1]:6000/my%20db?sslmode=verify-full&sslrootcert=/etc/"
         "ca%20x.crt&connect_timeout=3",
         "::1", 6000, "my db", "fle@et",
         "sslmode=verify-full;sslrootcert='/etc/ca x.crt';connect_timeout=3"},
        {"postgresql://", "", -1, "", "", "connect_timeout=10"},
        {"  host=db.example.org port=5433 dbname=breath user=fleet sslmode=require  ",
         "db.example.org", 5433, "breath", "fleet", "sslmode=require;connect_timeout=10"},
        {"host = 10.0.0.5 dbname='my \\'db\\'' sslrootcert='C:\\\\ca dir\\\\root.crt'", "10.0.0.5",
         -1, "my 'db'", "", "sslrootcert='C:\\\\ca dir\\\\root.crt';connect_timeout=10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ArchiveServerAddressRead read = ReadArchiveServerAddress(c.text);
        // ASSERT returns from the whole test, so a case that fails to read leaves the cases after
        // it unchecked.
        ASSERT_EQ(read.Problem, AddressProblem::None) << read.Detail;
        EXPECT_EQ(read.Address.Host, c.host);
        EXPECT_EQ(read.Address.Port, c.port);
        EXPECT_EQ(read.Address.Database, c.database);
        EXPECT_EQ(read.Address.User, c.user);
        EXPECT_EQ(read.Address.ConnectOptions(), c.options);
    }
}

TEST(ArchiveServerAddress, AnAddressWithAPasswordIsRefused) {
    // Both forms are covered, and sslpassword is refused just as password is.
    for (const char* text :
         {"postgresql://fleet:secret@db/breath", "postgresql://db/breath?password=secret",
          "host=db password=secret", "host=db sslpassword=keyphrase"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadArchiveServerAddress(text).Problem, AddressProblem::HasPassword);
    }
    // An empty password after the colon holds no secret.
    EXPECT_EQ(ReadArchiveServerAddress("postgresql://fleet:@db/breath").Problem,
              AddressProblem::None);
}

TEST(ArchiveServerAddress, UnreadableAddressesSayWhatIsWrong) {
    // Each pair is an address and a word that its Detail must contain somewhere. find checks that
    // the word is there, not the whole message.
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"db.example.org", "neither"},
        {"postgresql://db:99999/x", "port"},
        {"postgresql://db:54a/x", "port"},
        {"host=db port=0", "port"},
        {"postgresql://db/x?sslmode=always", "sslmode"},
        {"postgresql://db/x?colour=blue", "colour"},
        {"postgresql://db/x?sslmode", "="},
        {"postgresql://db/x%4", "escape"},
        {"postgresql://[::1/x", "IPv6"},
        {"host='db", "quote"},
        {"host=db dbname", "="},
        // Qt's driver turns every ";" of the settings into a blank.
        {"host=db application_name='a;b'", ";"},
    };
    for (const auto& [text, word] : cases) {
        SCOPED_TRACE(text);
        const ArchiveServerAddressRead read = ReadArchiveServerAddress(text);
        // None of these is HasPassword; each is plainly Unreadable.
        EXPECT_EQ(read.Problem, AddressProblem::Unreadable);
        EXPECT_NE(read.Detail.find(word), std::string::npos) << read.Detail;
    }
}

TEST(ArchiveServerAddress, MessagesNameTheServerAndTheSslModeAskedFor) {
    const auto a =
        ReadArchiveServerAddress("postgresql://u@10.1.2.3/fleet?sslmode=verify-ca").Address;
    // No port was given, so Shown fills in 5432, and the database follows the slash.
    EXPECT_EQ(a.Shown(), "10.1.2.3:5432/fleet");
    EXPECT_EQ(a.SslMode(), "verify-ca");
    const auto b = ReadArchiveServerAddress("host=::1 port=7000 user=u").Address;
    // An IPv6 host is bracketed. With no dbname the part after the slash is the user, u. With no
    // sslmode, SslMode reports prefer.
    EXPECT_EQ(b.Shown(), "[::1]:7000/u");
    EXPECT_EQ(b.SslMode(), "prefer");
}

}  // namespace
