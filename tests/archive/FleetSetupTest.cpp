// Setting up the archive server with its group roles, and what each role may
// do there, against a real PostgreSQL server started by the test: the server
// itself refuses a sender's change or deletion of a record, and a reader's
// send is refused up front with a message that says why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <fstream>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveSend.h"
#include "archive/FleetRetention.h"
#include "archive/FleetServerSetup.h"

namespace {

// Sets up the archive server in a fresh database per test and checks what its logins may do there.
// SetUp gives the test user the right to create roles and installs a password file covering every
// login. SetUpServer runs the setup as owner, Login creates a cluster-wide login in a group role,
// and As turns that login into a send address. RunAs runs single statements as a login, and
// refusals are recognised by PostgreSQL's SQLSTATE 42501, insufficient privilege. Value and Rights
// read the server's state as text so that it can be compared before and after a step.
const TextTable kNoTexts;
// Every login made by Login gets this password. The password file's wildcard line supplies it for
// any user other than the test user.
const std::string kLoginPassword = "pc-login-secret";

// A function that returns a value cannot ASSERT. When the read reports a problem, the failure is
// only recorded and the address is returned as read.
ArchiveServerAddress AddressOf(const std::string& url) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    EXPECT_EQ(read.Problem, AddressProblem::None) << read.Detail;
    return read.Address;
}

// The URL of a database as another login than the test user.
std::string UrlAs(const PostgresServer& server, const std::string& login,
                  const std::string& database) {
    return "postgresql://" + login + "@" + server.Host() + ":" + std::to_string(server.Port()) +
           "/" + database;
}

// A password file for the test user and every other login (which all have
// kLoginPassword), named by PGPASSFILE while it lives.
class LoginPasswords {
  public:
    // Members are initialised in the order they are declared. folder_ therefore exists before
    // path_ is taken from it, and PGPASSFILE is set only once the path is known.
    explicit LoginPasswords(const PostgresServer& server)
        : path_(folder_.filePath("pgpass").toStdString()), variable_("PGPASSFILE", path_.c_str()) {
        // Each line has the form host:port:database:user:password, with * matching any database.
        // libpq uses the first line that matches, so the test user's own line must come before the
        // wildcard user line.
        const std::string place = server.Host() + ":" + std::to_string(server.Port()) + ":*:";
        std::ofstream out(path_, std::ios::binary);
        out << place << server.User() << ':' << Escaped(server.Password()) << '\n'
            << place << "*:" << kLoginPassword << '\n';
        // The file is closed, which flushes it, and then restricted to its owner. libpq ignores a
        // password file that group or others can read.
        out.close();
        ::chmod(path_.c_str(), 0600);
    }

  private:
    // The password file format needs a backslash before each ':' and '\'. For example, a:b becomes
    // a\:b.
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

// Runs one statement as a login; the server's error (none when it ran).
QSqlError RunAs(const PostgresServer& server, const std::string& login, const std::string& database,
                const QString& sql) {
    // The QSqlDatabase and the query live in an inner block so that they are gone before
    // removeDatabase. Each call opens a fresh connection under the one fixed name. A default
    // QSqlError, for which isValid is false, means the statement ran.
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "fleet-setup-as");
        db.setHostName(QString::fromStdString(server.Host()));
        db.setPort(server.Port());
        db.setDatabaseName(QString::fromStdString(database));
        db.setUserName(QString::fromStdString(login));
        if (!db.open()) {
            error = db.lastError();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql)) error = q.lastError();
        }
    }
    QSqlDatabase::removeDatabase("fleet-setup-as");
    return error;
}

// The trailing newlines of the output are stripped so that results compare directly with literals
// such as "45" or "f|f|f".
std::string Value(PostgresServer& server, const std::string& database, const std::string& sql) {
    std::string out;
    EXPECT_TRUE(server.Sql(sql, &out, database)) << server.Error();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class FleetSetup : public ::testing::Test {
  protected:
    // The database name comes from a hash of the test name, for example s_123456. owner_ connects
    // as the test user, who owns that database.
    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        // The server's owner in these tests may make roles (they are the
        // cluster's, shared by every database of it).
        ASSERT_TRUE(PlainServer().Sql("ALTER ROLE " + PlainServer().User() + " CREATEROLE"))
            << PlainServer().Error();
        passwords_ = std::make_unique<LoginPasswords>(PlainServer());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        database_ = FreshDatabase(PlainServer(),
                                  "s_" + std::to_string(std::hash<std::string>{}(name) % 1000000));
        owner_ = AddressOf(ServerUrl(PlainServer(), database_));
    }

    // The report is returned even when setup failed, so tests can still inspect its versions and
    // roles.
    FleetSetupReport SetUpServer() {
        const FleetSetupReport report = SetUpArchiveServer(owner_);
        EXPECT_TRUE(report.Ok()) << FleetSetupText(kNoTexts, owner_, report);
        return report;
    }

    // A login of a PC in a group role, or in none (made once for the cluster).
    std::string Login(const std::string& login, const char* role) {
        // The DO block creates the login only when it is missing, because roles belong to the
        // cluster and may remain from an earlier test. An existing login is kept as it is. When
        // role is null, the login is made with no group role.
        EXPECT_TRUE(PlainServer().Sql(
            "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + login +
            "') THEN CREATE ROLE " + login + " LOGIN PASSWORD '" + kLoginPassword + "'" +
            (role ? std::string(" IN ROLE ") + role : std::string()) + "; END IF; END $$;"))
            << PlainServer().Error();
        return login;
    }

    ArchiveServerAddress As(const std::string& login) {
        return AddressOf(UrlAs(PlainServer(), login, database_));
    }

    // Every right given on the database's tables, sequences and functions.
    std::string Rights() {
        // Three queries. The first gives the access list of every table, sequence and index in the
        // public schema. The second gives the EXECUTE grants of fleet_add_months. The third gives
        // the column-level grants on devices. All three are joined into one string for comparison.
        return Value(PlainServer(), database_,
                     "SELECT string_agg(relname || '=' || coalesce((SELECT string_agg(a::text, ','"
                     " ORDER BY a::text) FROM unnest(relacl) a), ''), ' ' ORDER BY relname)"
                     " FROM pg_class WHERE relnamespace = 'public'::regnamespace;"
                     "SELECT string_agg(a::text, ',' ORDER BY a::text) FROM pg_proc,"
                     " unnest(proacl) a WHERE proname = 'fleet_add_months';"
                     "SELECT string_agg(attname || '=' || attacl::text, ' ' ORDER BY attname)"
                     " FROM pg_attribute WHERE attrelid = 'devices'::regclass AND attacl IS NOT"
                     " NULL;");
    }

    std::unique_ptr<LoginPasswords> passwords_;
    std::string database_;
    ArchiveServerAddress owner_;
};

TEST_F(FleetSetup, SettingUpAgainMakesNothingTwiceAndLeavesTheRightsAsTheyWere) {
    const FleetSetupReport first = SetUpServer();
    // A fresh database starts at version 0. Made and already-present roles together number three,
    // however earlier tests left the cluster.
    EXPECT_EQ(first.VersionBefore, 0);
    EXPECT_EQ(first.VersionAfter, kArchiveServerSchemaVersion);
    // The roles are the cluster's: another test may have made them before.
    EXPECT_EQ(first.RolesMade.size() + first.RolesThere.size(), 3u);
    const std::string rights = Rights();

    const FleetSetupReport again = SetUpServer();
    EXPECT_EQ(again.VersionBefore, kArchiveServerSchemaVersion);
    EXPECT_TRUE(again.RolesMade.empty());
    // On a second run all three roles are already there, in this order, and no grant differs from
    // the first run.
    EXPECT_EQ(again.RolesThere,
              (std::vector<std::string>{"brevalon_sender", "brevalon_reader", "brevalon_admin"}));
    EXPECT_EQ(Rights(), rights);

    const std::string text = FleetSetupText(kNoTexts, owner_, again);
    EXPECT_NE(text.find("at version"), std::string::npos) << text;
    EXPECT_NE(text.find("LOGIN PASSWORD"), std::string::npos) << text;
    EXPECT_NE(text.find("IN ROLE brevalon_sender;"), std::string::npos) << text;
}

TEST_F(FleetSetup, SettingUpTakesBackRightsGivenByHandThatASenderMustNotHold) {
    SetUpServer();
    // These grants by hand give the sender role delete and update rights, and give everyone
    // execute on the function. The setup that follows must take all of them back, so every check
    // reads f.
    ASSERT_TRUE(
        PlainServer().Sql("GRANT UPDATE, DELETE ON records, sources TO brevalon_sender;"
                          "GRANT EXECUTE ON FUNCTION fleet_add_months(BIGINT[]) TO PUBLIC;",
                          nullptr, database_));
    SetUpServer();
    EXPECT_EQ(Value(PlainServer(), database_,
                    "SELECT has_table_privilege('brevalon_sender', 'records', 'DELETE'),"
                    " has_table_privilege('brevalon_sender', 'sources', 'UPDATE'),"
                    " has_function_privilege('brevalon_reader', 'fleet_add_months(bigint[])',"
                    " 'EXECUTE')"),
              "f|f|f");
}

TEST_F(FleetSetup, ASenderSendsEverythingButTheServerRefusesItsChangesOfRecords) {
    SetUpServer();
    const std::string sender = Login("pc_depot_test", "brevalon_sender");
    const std::string admin = Login("fleet_admin_test", "brevalon_admin");

    // Two months (two partitions made by the sender), a device whose values
    // change with a later download, and a record sent again with another
    // reading (a conflict).
    ArchiveInFolder first, second;
    auto a = first.Open();
    auto b = second.Open();
    ASSERT_TRUE(a && b);
    ASSERT_FALSE(StoreDownload(*a, DownloadOf("K1001", RecordPacketLines(1, 40))).Error.Failed());
    TAlcoholInformation recalibrated = KovanInfo("K1001");
    // The later download carries a new calibration date, so devices.cal_year becomes 2025 after
    // B's send.
    recalibrated.Cal = TDate{2025, 1, 15};
    std::vector<std::string> other = RecordPacketLines(41, 45);
    // Record 3 again, with reading 999, is the conflict. Records 41 to 45 are new, so the server
    // holds 40 + 5 = 45.
    other.push_back(RecordPacketLine(3, 999, 2024, 3, 3, 11, 3, 0, 0x00, "test 3"));
    ASSERT_FALSE(
        StoreDownload(*b, DownloadOf(recalibrated, other, 1'700'000'500'000)).Error.Failed());

    const SendReport fromA = SendUnsent(*a, As(sender), "depot");
    ASSERT_FALSE(fromA.Problem) << SendReportText(kNoTexts, As(sender), fromA);
    EXPECT_EQ(fromA.Records, 40);
    const SendReport fromB = SendUnsent(*b, As(sender), "depot");
    ASSERT_FALSE(fromB.Problem) << SendReportText(kNoTexts, As(sender), fromB);
    EXPECT_EQ(fromB.Records, 5);
    EXPECT_EQ(fromB.Conflicts.size(), 1u);
    EXPECT_EQ(Value(PlainServer(), database_,
                    "SELECT (SELECT count(*) FROM records) || ' ' || (SELECT cal_year FROM"
                    " devices) || ' ' || (SELECT count(*) FROM record_conflicts) || ' ' ||"
                    " (SELECT records FROM device_summary)"),
              "45 2025 1 45");

    // Each of these must fail as insufficient privilege. The list covers the parent table, its
    // partitions, sources, conflicts, devices, the summary, a direct call to a counting function
    // and creating a partition.
    const QString refused[] = {
        "DELETE FROM records",
        "UPDATE records SET reading = 0",
        "TRUNCATE records",
        "DELETE FROM records_2024_03",
        "UPDATE records_2024_04 SET reading = 0",
        "DELETE FROM sources",
        "UPDATE sources SET pc_name = 'elsewhere'",
        "DELETE FROM record_conflicts",
        "UPDATE devices SET serial = 'K9'",
        "UPDATE device_summary SET conflicts = 0",
        "DELETE FROM device_summary",
        "SELECT fleet_count_send(1, -5, NULL, NULL, NULL, 0)",
        "CREATE TABLE records_2030_01 PARTITION OF records FOR VALUES FROM (0) TO (1)",
    };
    for (const QString& sql : refused) {
        const QSqlError error = RunAs(PlainServer(), sender, database_, sql);
        EXPECT_EQ(error.nativeErrorCode(), "42501")
            << sql.toStdString() << ": " << error.text().toStdString();
    }
    EXPECT_EQ(Value(PlainServer(), database_, "SELECT count(*) FROM records"), "45");

    // Retention is the administrator's.
    const QSqlError deleted =
        RunAs(PlainServer(), admin, database_, "DELETE FROM records WHERE counter = 1");
    EXPECT_FALSE(deleted.isValid()) << deleted.text().toStdString();
    EXPECT_EQ(Value(PlainServer(), database_, "SELECT count(*) FROM records"), "44");

    // A month goes whole only by the administrator's retention: a sender may
    // not drop it, and the administrator's login does, not owning the table.
    EXPECT_EQ(RunAs(PlainServer(), sender, database_, "SELECT fleet_drop_month('records_2024_03')")
                  .nativeErrorCode(),
              "42501");
    std::string problem;
    auto asAdmin = OpenServerArchive(UrlAs(PlainServer(), admin, database_), kNoTexts, problem);
    ASSERT_TRUE(asAdmin) << problem;
    // The cut at 1 April covers only March, so one month partition is dropped. The administrator's
    // login does this without owning the table.
    const FleetDeletion gone =
        DeleteFleetRecordsBefore(*asAdmin, TDate{2024, 4, 1}, {1'700'000'900'000, "PC-A", "admin"});
    ASSERT_FALSE(gone.Problem) << gone.Problem.Detail;
    EXPECT_EQ(gone.MonthsDropped, 1);
    EXPECT_EQ(Value(PlainServer(), database_,
                    "SELECT count(*) FROM pg_class WHERE relname = 'records_2024_03'"),
              "0");
}

TEST_F(FleetSetup, AReaderReadsTheServerButItsSendIsRefusedSayingWhy) {
    SetUpServer();
    const std::string sender = Login("pc_depot_test", "brevalon_sender");
    const std::string reader = Login("auditor_test", "brevalon_reader");
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    ASSERT_FALSE(
        StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 5))).Error.Failed());
    ASSERT_FALSE(SendUnsent(*local, As(sender)).Problem);

    std::string problem;
    const auto fleet =
        OpenServerArchive(UrlAs(PlainServer(), reader, database_), kNoTexts, problem);
    // The reader can open the server archive to read it. Only its send is refused.
    EXPECT_TRUE(fleet) << problem;

    ArchiveInFolder otherPlace;
    auto other = otherPlace.Open();
    ASSERT_TRUE(other);
    ASSERT_FALSE(
        StoreDownload(*other, DownloadOf("K2002", RecordPacketLines(1, 3))).Error.Failed());
    // The refusal comes before anything is sent: no download goes, the local download stays
    // unsent, and the message names the login and the right it lacks.
    const SendReport refused = SendUnsent(*other, As(reader));
    EXPECT_EQ(refused.Problem.Failure, ServerFailure::MayNotSend);
    EXPECT_EQ(refused.Downloads, 0);
    EXPECT_EQ(refused.Unsent, 1);
    const std::string text = SendReportText(kNoTexts, As(reader), refused);
    EXPECT_NE(text.find("auditor_test may not send"), std::string::npos) << text;
    EXPECT_NE(text.find("INSERT ON records"), std::string::npos) << text;
    EXPECT_EQ(Value(PlainServer(), database_, "SELECT count(*) FROM records"), "5");
}

TEST_F(FleetSetup, ALoginInNoRoleIsToldItHasNoRightsNotThatTheServerIsNotSetUp) {
    SetUpServer();
    const std::string stranger = Login("stranger_test", nullptr);
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    ASSERT_FALSE(
        StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 5))).Error.Failed());
    // A login with no group role must get NoRights rather than NotSetUp, both when sending and
    // when opening the server archive.
    const SendReport report = SendUnsent(*local, As(stranger));
    EXPECT_EQ(report.Problem.Failure, ServerFailure::NoRights)
        << SendReportText(kNoTexts, As(stranger), report);
    std::string problem;
    EXPECT_FALSE(OpenServerArchive(UrlAs(PlainServer(), stranger, database_), kNoTexts, problem));
    EXPECT_NE(problem.find("stranger_test has no rights"), std::string::npos) << problem;
}

TEST_F(FleetSetup, ASenderToAServerNeverSetUpIsToldToHaveItSetUp) {
    // The roles exist (set up on another database), this database is bare.
    SetUpServer();
    const std::string sender = Login("pc_depot_test", "brevalon_sender");
    // The bare database is made after SetUpServer, so the roles exist but this database has none
    // of the archive layout.
    const std::string bare = FreshDatabase(PlainServer(), database_ + "_bare");
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    ASSERT_FALSE(
        StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 5))).Error.Failed());
    const ArchiveServerAddress address = AddressOf(UrlAs(PlainServer(), sender, bare));
    // The send goes to the bare database as the sender, must report NotSetUp, and leaves the
    // download unsent.
    const SendReport report = SendUnsent(*local, address);
    EXPECT_EQ(report.Problem.Failure, ServerFailure::NotSetUp)
        << SendReportText(kNoTexts, address, report);
    EXPECT_NE(SendReportText(kNoTexts, address, report).find("is not set up"), std::string::npos);
    EXPECT_EQ(report.Unsent, 1);
}

}  // namespace
