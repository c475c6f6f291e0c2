// Sending through a connection pooler in transaction mode (PgBouncer started
// by the test in front of a private PostgreSQL server): several PCs at once,
// each a process of its own, share two server connections, and every record
// reaches the server once, also after a PC's transaction failed on one of them.
// Reading the fleet through it is refused for session mode, which works.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSend.h"
#include "archive/FleetServerSetup.h"
#include "archive/ServerTransaction.h"
#include "support/ChildProcess.h"
#include "support/PgBouncer.h"

namespace {

const TextTable kNoTexts;

std::string UrlThrough(const PgBouncer& pooler, const std::string& database) {
    return "postgresql://" + PlainServer().User() + "@127.0.0.1:" + std::to_string(pooler.Port()) +
           "/" + database;
}

ArchiveServerAddress AddressOf(const std::string& url) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    EXPECT_EQ(read.Problem, AddressProblem::None) << read.Detail;
    return read.Address;
}

// The test user's password for the server and the pooler (any port).
class AnyPortPassword {
  public:
    explicit AnyPortPassword(const PostgresServer& server)
        : path_(folder_.filePath("pgpass").toStdString()), variable_("PGPASSFILE", path_.c_str()) {
        std::string escaped;
        for (char c : server.Password()) {
            if (c == ':' || c == '\\') escaped += '\\';
            escaped += c;
        }
        std::ofstream out(path_, std::ios::binary);
        out << server.Host() << ":*:*:" << server.User() << ':' << escaped << '\n';
        out.close();
        ::chmod(path_.c_str(), 0600);
    }

  private:
    QTemporaryDir folder_;
    std::string path_;
    ScopedEnvironment variable_;
};

std::string Value(PostgresServer& server, const std::string& database, const std::string& sql) {
    std::string out;
    EXPECT_TRUE(server.Sql(sql, &out, database)) << server.Error();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A transaction of a PC that fails half-way (as one cut off by its lock
// timeout does) while a statement it prepared is still in use.
int FailOneTransaction(const ArchiveServerAddress& address) {
    const QString name = "pooler-fail-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool failed = false;
    {
        if (OpenArchiveServer(address, name)) return 2;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        const ServerProblem problem = InServerTransaction(db, [&] {
            QSqlQuery prepared(db);
            prepared.prepare("SELECT count(*) FROM devices WHERE id > ?");
            prepared.addBindValue(0);
            if (!prepared.exec()) ThrowServerFailure(prepared);
            ServerExec(db, "SELECT 1 / 0");
        });
        failed = static_cast<bool>(problem);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failed ? 0 : 3;
}

TEST(FleetPooler, PcsSendingAtOnceInTransactionModeLoseAndDoubleNothing) {
    BREV_NEED_POSTGRES(PlainServer());
    PgBouncer pooler(PlainServer(), "transaction");
    if (!pooler.Start()) {
        if (PostgresRequired()) FAIL() << pooler.Error();
        GTEST_SKIP() << "No pgbouncer could be started: " << pooler.Error();
    }
    ASSERT_TRUE(PlainServer().Sql("ALTER ROLE " + PlainServer().User() + " CREATEROLE"))
        << PlainServer().Error();
    const AnyPortPassword password(PlainServer());
    const std::string database = FreshDatabase(PlainServer(), "pooled");
    const ArchiveServerAddress direct = AddressOf(ServerUrl(PlainServer(), database));
    const FleetSetupReport setUp = SetUpArchiveServer(direct);
    ASSERT_TRUE(setUp.Ok()) << FleetSetupText(kNoTexts, direct, setUp);
    const ArchiveServerAddress pooled =
        AddressOf("postgresql://" + PlainServer().User() +
                  "@127.0.0.1:" + std::to_string(pooler.Port()) + "/" + database);

    // Each PC: downloads of a device of its own and of one they all share
    // (overlapping records), over three months.
    constexpr int kPcs = 4;
    std::vector<std::unique_ptr<ArchiveInFolder>> places;
    for (int pc = 0; pc < kPcs; ++pc) {
        places.push_back(std::make_unique<ArchiveInFolder>());
        auto local = places.back()->Open();
        ASSERT_TRUE(local);
        const std::string own = "K" + std::to_string(5000 + pc);
        for (const ArchiveDownload& d :
             {DownloadOf(own, RecordPacketLines(1, 60)),
              DownloadOf("K1001", RecordPacketLines(1 + pc * 10, 40 + pc * 10),
                         1'700'000'000'000 + pc * 1000),
              DownloadOf(own, RecordPacketLines(1, 80), 1'700'000'900'000)})
            ASSERT_FALSE(StoreDownload(*local, d).Error.Failed());
    }

    // Every PC is a process of its own, as on the road: the names of the
    // statements they prepare are alike.
    EXPECT_EQ(RunInChild({}, [&] { return FailOneTransaction(pooled); }), 0);
    std::vector<pid_t> children;
    for (int pc = 0; pc < kPcs; ++pc) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ArchiveError error;
            auto local = Archive::Open(places[pc]->File, error);
            if (!local) ::_exit(2);
            const SendReport report = SendUnsent(*local, pooled, "pc" + std::to_string(pc));
            if (report.Problem || report.Unsent != 0) {
                std::cerr << "PC " << pc << ": " << SendReportText(kNoTexts, pooled, report)
                          << std::endl;
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << pooler.Log();
    }

    // K1001: counters 1..70 once each; each own device 80.
    EXPECT_EQ(Value(PlainServer(), database,
                    "SELECT count(*) || ' ' || count(DISTINCT (device_id, taken, counter)) FROM"
                    " records"),
              std::to_string(70 + kPcs * 80) + " " + std::to_string(70 + kPcs * 80));
    EXPECT_EQ(Value(PlainServer(), database, "SELECT count(*) FROM sources"),
              std::to_string(kPcs * 3));
    EXPECT_EQ(Value(PlainServer(), database, "SELECT sum(records) FROM device_summary"),
              std::to_string(70 + kPcs * 80));

    // Reading the fleet prepares a query in one statement and runs it in the
    // next, which this pooler may give to another server connection: it is
    // refused, naming the way that works.
    std::string problem;
    EXPECT_FALSE(OpenServerArchive(UrlThrough(pooler, database), kNoTexts, problem));
    EXPECT_NE(problem.find("pooler in transaction mode"), std::string::npos) << problem;
    EXPECT_NE(problem.find("pool_mode = session"), std::string::npos) << problem;
}

TEST(FleetPooler, TheFleetIsReadThroughAPoolerInSessionMode) {
    BREV_NEED_POSTGRES(PlainServer());
    PgBouncer pooler(PlainServer(), "session");
    if (!pooler.Start()) {
        if (PostgresRequired()) FAIL() << pooler.Error();
        GTEST_SKIP() << "No pgbouncer could be started: " << pooler.Error();
    }
    ASSERT_TRUE(PlainServer().Sql("ALTER ROLE " + PlainServer().User() + " CREATEROLE"))
        << PlainServer().Error();
    const AnyPortPassword password(PlainServer());
    const std::string database = FreshDatabase(PlainServer(), "pooled_session");
    const ArchiveServerAddress direct = AddressOf(ServerUrl(PlainServer(), database));
    ASSERT_TRUE(SetUpArchiveServer(direct).Ok());
    ArchiveInFolder place;
    {
        auto local = place.Open();
        ASSERT_TRUE(local);
        ASSERT_FALSE(
            StoreDownload(*local, DownloadOf("K1001", RecordPacketLines(1, 30))).Error.Failed());
        const SendReport sent = SendUnsent(*local, AddressOf(UrlThrough(pooler, database)));
        ASSERT_FALSE(sent.Problem) << SendReportText(kNoTexts, direct, sent);
    }

    std::string problem;
    const auto fleet = OpenServerArchive(UrlThrough(pooler, database), kNoTexts, problem);
    ASSERT_TRUE(fleet) << problem;
    ArchiveError error;
    EXPECT_EQ(CountArchiveRecords(*fleet, {}, error), 30) << error.Detail;
    EXPECT_EQ(ArchiveRecords(*fleet, {}, {}, 0, 10, error).size(), 10u) << error.Detail;
    // The server itself, too.
    EXPECT_TRUE(OpenServerArchive(ServerUrl(PlainServer(), database), kNoTexts, problem))
        << problem;
}

}  // namespace
