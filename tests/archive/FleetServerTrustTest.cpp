// What the archive server holds is decided by content: archives restored from a
// backup or copied to another PC still send everything, a record that arrives
// with other values is kept beside the first and named, a server whose layout
// is damaged or of an earlier form receives nothing, and a server that holds a
// lock too long ends the send with a message. All against a real server.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <filesystem>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveImport.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveSend.h"
#include "archive/ArchiveServerSchema.h"
#include "archive/ArchiveUpdateHistory.h"
#include "archive/FleetRetention.h"

namespace {

// Each test opens one or more local archives in folders, stores downloads through Store, sends
// them with SendUnsent to its own database at address_, and then checks both the returned
// SendReport and the server's rows, read through a ServerSession. SetUp creates that database and
// reads its address before any test body runs, and passwords_ stays alive for the whole test so
// that later connections can log in. Some tests change the server by hand between two sends, for
// example by adding a rule, damaging the layout or holding a lock, and then check how the send
// ends.
const TextTable kNoTexts;

// Because this is a helper, the ASSERT only returns from Store when it fails. The calling test
// keeps running, and the failure is still recorded against it.
void Store(Archive& archive, const ArchiveDownload& download) {
    const ArchiveStoreResult stored = StoreDownload(archive, download);
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
}

// A connection of the test to the server, for looking and for holding locks.
class ServerSession {
  public:
    // Qt keeps named connections for the whole process, so each session needs its own name. The
    // shared counter gives one, for example "trust-test-1", then "trust-test-2". This lets a lock
    // holder and a second session stay open side by side.
    ServerSession(const PostgresServer& server, const std::string& database)
        : name_("trust-test-" + QString::number(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name_);
        db.setHostName(QString::fromStdString(server.Host()));
        db.setPort(server.Port());
        db.setDatabaseName(QString::fromStdString(database));
        db.setUserName(QString::fromStdString(server.User()));
        // A constructor cannot use ASSERT, so a failed open is only recorded here. Every later
        // Exec or Count on this session then fails and reports its own error.
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    // The local QSqlDatabase handles in the constructor, Exec and Count are already gone by this
    // point, so the named connection is no longer in use when it is removed.
    ~ServerSession() { QSqlDatabase::removeDatabase(name_); }
    // The connection is fetched with open set to false, so a connection that failed to open is not
    // retried. Returning ok lets callers wrap the call in ASSERT_TRUE.
    bool Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Reads the first column of the first row. Besides counts, this is used to read single values,
    // such as a stored reading or a summary column. It returns -1, together with a test failure,
    // when the query fails or returns no row.
    long long Count(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return -1;
        }
        return q.value(0).toLongLong();
    }

  private:
    // Shared by every session in the process, and incremented once for each session made.
    static inline int count_ = 0;
    QString name_;
};

class FleetServerTrust : public ::testing::Test {
  protected:
    // The database name comes from a hash of the test name. For example, a hash ending in 123456
    // gives trust_123456.
    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        database_ = FreshDatabase(
            PlainServer(), "trust_" + std::to_string(std::hash<std::string>{}(name) % 1000000));
        const ArchiveServerAddressRead read =
            ReadArchiveServerAddress(ServerUrl(PlainServer(), database_));
        // The address is only taken once the read reports no problem. Every send in the test goes
        // to this address.
        ASSERT_EQ(read.Problem, AddressProblem::None) << read.Detail;
        address_ = read.Address;
    }
    // Returned by value. C++17 guarantees that no copy is made here, so the destructor, and with
    // it removeDatabase, runs only once per session.
    ServerSession Session() { return ServerSession(PlainServer(), database_); }

    std::unique_ptr<PasswordFile> passwords_;
    std::string database_;
    ArchiveServerAddress address_;
};

// Records first..last of a device, all with the reading given.
std::vector<std::string> RecordsWithReading(int first, int last, int reading) {
    // Record c gets day c of May 2024 at 9:30. The counter therefore doubles as the day, which the
    // conflict test relies on when it expects Date.Day 3 for counter 3.
    std::vector<std::string> lines;
    for (int c = first; c <= last; ++c)
        lines.push_back(RecordPacketLine(c, reading, 2024, 5, c, 9, 30));
    return lines;
}

}  // namespace

TEST_F(FleetServerTrust, AnArchiveRestoredFromABackupSendsTheDownloadsMadeAfterTheRestore) {
    ArchiveInFolder place;
    // The backup is taken after the first download has been sent, so the restored archive knows
    // only that download and has already marked it as sent.
    const std::filesystem::path backup = place.Folder.Path() / "backup.sqlite";
    {
        auto local = place.Open();
        ASSERT_TRUE(local);
        Store(*local, DownloadOf("K1001", RecordPacketLines(1, 40)));
        ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    }
    std::filesystem::copy_file(place.File, backup);
    {
        auto local = place.Open();
        // The second download has the same device and a later time, and holds records 1 to 60.
        // Records 1 to 40 match what is already there, so after this send the server holds 60
        // records.
        Store(*local, DownloadOf("K1001", RecordPacketLines(1, 60), 1'700'000'100'000));
        ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    }
    // The archive is damaged and the backup put back: the next download gets
    // the number the lost one had.
    std::filesystem::copy_file(backup, place.File,
                               std::filesystem::copy_options::overwrite_existing);
    // The SQLite write-ahead log of the replaced archive is removed so that its pages are not
    // combined with the restored file when the archive is opened.
    std::filesystem::remove(place.File.string() + "-wal");
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K2002", RecordPacketLines(1, 20), 1'700'000'200'000));

    const SendReport report = SendUnsent(*local, address_);
    ASSERT_FALSE(report.Problem) << report.Problem.Detail;
    // Only the new K2002 download goes. It reuses the number of the lost download, but it still
    // arrives whole: 60 records from before plus its 20.
    EXPECT_EQ(report.Downloads, 1);
    EXPECT_EQ(report.Records, 20);
    EXPECT_EQ(report.Unsent, 0);
    EXPECT_EQ(Session().Count("SELECT count(*) FROM records"), 60 + 20);
}

TEST_F(FleetServerTrust, TwoPcsWithCopiesOfOneArchiveBothSendWhatTheyAddedAndTheCopiedPartOnce) {
    ArchiveInFolder pcA, pcB;
    {
        auto a = pcA.Open();
        ASSERT_TRUE(a);
        // A stores this download without sending it, so both copies later treat it as unsent.
        Store(*a, DownloadOf("K1001", RecordPacketLines(1, 60)));
    }
    std::filesystem::create_directories(pcB.File.parent_path());
    std::filesystem::copy_file(pcA.File, pcB.File);
    auto a = pcA.Open();
    auto b = pcB.Open();
    ASSERT_TRUE(a && b);
    // Both copies number their next download 2.
    Store(*a, DownloadOf("K2002", RecordPacketLines(1, 20), 1'700'000'100'000));
    Store(*b, DownloadOf("K3003", RecordPacketLines(1, 20), 1'700'000'100'000));

    const SendReport fromA = SendUnsent(*a, address_, "north");
    const SendReport fromB = SendUnsent(*b, address_, "south");
    ASSERT_FALSE(fromA.Problem) << fromA.Problem.Detail;
    ASSERT_FALSE(fromB.Problem) << fromB.Problem.Detail;
    // A sends the copied download and its own. B finds the copied one already on the server and
    // sends only K3003. That gives 60 + 20 + 20 = 100 records and three sources.
    EXPECT_EQ(fromA.Downloads, 2);
    EXPECT_EQ(fromB.Downloads, 1);
    EXPECT_EQ(fromB.AlreadyThere, 1);  // the copied download
    EXPECT_EQ(fromB.Records, 20);
    auto session = Session();
    EXPECT_EQ(session.Count("SELECT count(*) FROM records"), 100);
    EXPECT_EQ(session.Count("SELECT count(*) FROM sources"), 3);
    EXPECT_EQ(session.Count("SELECT sum(records) FROM device_summary"), 100);
}

TEST_F(FleetServerTrust, ARecordWithOtherValuesIsKeptBesideTheFirstOnceAndNamedToEachSender) {
    ArchiveInFolder pcA, pcB;
    auto a = pcA.Open();
    auto b = pcB.Open();
    ASSERT_TRUE(a && b);
    Store(*a, DownloadOf("K1001", RecordsWithReading(1, 5, 0)));
    std::vector<std::string> other = RecordsWithReading(1, 5, 0);
    // Record 3 (index 2) gets reading 420 with the same counter and time, so it differs from A's
    // record only in its value.
    other[2] = RecordPacketLine(3, 420, 2024, 5, 3, 9, 30);
    Store(*b, DownloadOf("K1001", other, 1'700'000'100'000));

    ASSERT_FALSE(SendUnsent(*a, address_, "north").Problem);
    const SendReport report = SendUnsent(*b, address_, "south");
    ASSERT_FALSE(report.Problem) << report.Problem.Detail;
    // Four of B's records match A's and the fifth is a conflict, so none of B's records is new.
    EXPECT_EQ(report.Records, 0);
    ASSERT_EQ(report.Conflicts.size(), 1u);
    const ServerConflict& c = report.Conflicts[0];
    EXPECT_EQ(c.Serial, "K1001");
    EXPECT_EQ(c.Counter, 3);
    EXPECT_EQ(c.Date.Day, 3);
    EXPECT_EQ(c.Held.Reading, 0);
    EXPECT_EQ(c.Held.Site, "north");
    EXPECT_EQ(c.Sent.Reading, 420);
    EXPECT_EQ(c.Sent.Site, "south");
    const std::string text = SendReportText(kNoTexts, address_, report);
    EXPECT_NE(text.find("1 records arrived with other values"), std::string::npos) << text;
    EXPECT_NE(text.find("device K1001, counter 3"), std::string::npos) << text;

    auto session = Session();
    // The first values stay; the other version is kept beside them.
    EXPECT_EQ(session.Count("SELECT reading FROM records WHERE counter = 3"), 0);
    EXPECT_EQ(session.Count("SELECT reading FROM record_conflicts WHERE counter = 3"), 420);
    EXPECT_EQ(session.Count("SELECT conflicts FROM device_summary"), 1);

    // The same version arriving again from another PC, in a later download
    // of the device, is kept once, and that PC is told too.
    ArchiveInFolder pcC;
    auto c3 = pcC.Open();
    std::vector<std::string> later = other;
    // This download has B's changed record 3 and one new record, counter 6. The conflict is
    // reported again, but the stored conflict row and the summary count stay at 1.
    later.push_back(RecordPacketLine(6, 0, 2024, 5, 6, 9, 30));
    Store(*c3, DownloadOf("K1001", later, 1'700'000'200'000));
    const SendReport again = SendUnsent(*c3, address_, "east");
    ASSERT_FALSE(again.Problem) << again.Problem.Detail;
    ASSERT_EQ(again.Conflicts.size(), 1u);
    EXPECT_EQ(again.Conflicts[0].Counter, 3);
    EXPECT_EQ(session.Count("SELECT count(*) FROM record_conflicts"), 1);
    EXPECT_EQ(session.Count("SELECT conflicts FROM device_summary"), 1);
}

TEST_F(FleetServerTrust, AResultsFileShowingAnotherReadingThanTheDownloadIsAConflict) {
    ArchiveInFolder pcA, pcB;
    auto a = pcA.Open();
    auto b = pcB.Open();
    ASSERT_TRUE(a && b);
    Store(*a, DownloadOf("K1001", RecordPacketLines(1, 6)));
    ASSERT_FALSE(SendUnsent(*a, address_, "north").Problem);

    // The same tests saved as a file, the shown result of test 3 changed to
    // another reading (still alcohol), and imported on another PC. A file has
    // no raw readings: only the shown number tells the two apart.
    std::string file = ResultsFileOf("K1001", RecordPacketLines(1, 6));
    // The row of test 3 starts after a line break. row + 4 is the comma that ends its first field.
    const size_t row = file.find("\r\n3 ,");
    ASSERT_NE(row, std::string::npos) << file;
    // The inner find returns that first comma. The outer find returns the next comma, which ends
    // the second field. The digit changed is the first '3' found from there on.
    const size_t digit = file.find('3', file.find(',', file.find(',', row + 4) + 1));
    ASSERT_NE(digit, std::string::npos);
    file[digit] = '4';
    const std::filesystem::path path = pcB.Folder.Write("changed.csv", file);
    ArchiveError error;
    // The last argument gives the import time, the PC name and the user, in that order.
    ImportResultsFile(*b, path, kNoTexts, {1'700'000'100'000, "PC-2", "tester"}, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;
    // And an untouched copy on a third PC is no conflict at all.
    ArchiveInFolder pcC;
    auto c = pcC.Open();
    const std::filesystem::path same =
        pcC.Folder.Write("same.csv", ResultsFileOf("K1001", RecordPacketLines(1, 6)));
    ImportResultsFile(*c, same, kNoTexts, {1'700'000'100'000, "PC-3", "tester"}, error);
    ASSERT_FALSE(error.Failed()) << error.Detail;

    const SendReport changed = SendUnsent(*b, address_, "south");
    ASSERT_FALSE(changed.Problem) << changed.Problem.Detail;
    ASSERT_EQ(changed.Conflicts.size(), 1u) << file;
    EXPECT_EQ(changed.Conflicts[0].Counter, 3);
    // An imported file carries no raw reading, so the conflict only has the shown result to
    // compare.
    EXPECT_FALSE(changed.Conflicts[0].Sent.Reading.has_value());
    const SendReport untouched = SendUnsent(*c, address_, "east");
    ASSERT_FALSE(untouched.Problem) << untouched.Problem.Detail;
    EXPECT_TRUE(untouched.Conflicts.empty());
}

TEST_F(FleetServerTrust, ADownloadTheServerRefusesDoesNotHoldBackTheOthers) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    // Sending with nothing stored still lays out the server, which the ALTER TABLE below needs.
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);  // the layout
    auto session = Session();
    // A rule of the server's own that the first of three downloads breaks.
    ASSERT_TRUE(session.Exec("ALTER TABLE records ADD CONSTRAINT no_99 CHECK (counter <> 99)"));
    Store(*local, DownloadOf("K1001", {RecordPacketLine(99, 0, 2024, 4, 1)}));
    // A device clock's month 100 (no calendar has it) is a month like others.
    Store(*local, DownloadOf("K2002", {RecordPacketLine(1, 0, 2024, 100, 1)}, 1'700'000'100'000));
    Store(*local, DownloadOf("K3003", RecordPacketLines(1, 4), 1'700'000'200'000));

    const SendReport report = SendUnsent(*local, address_);
    EXPECT_EQ(report.Problem.Failure, ServerFailure::RefusedData);
    EXPECT_NE(report.Problem.Detail.find("no_99"), std::string::npos) << report.Problem.Detail;
    // Only the K1001 download, which breaks the rule, is held back. K2002 and K3003 still arrive,
    // for 1 + 4 records.
    EXPECT_EQ(report.Downloads, 2);
    EXPECT_EQ(report.Unsent, 1);
    EXPECT_EQ(session.Count("SELECT count(*) FROM records"), 1 + 4);
    EXPECT_EQ(session.Count("SELECT count(*) FROM pg_class WHERE relname = 'records_2024_100'"), 1);
    // Once the rule is dropped, the held download goes on the next send, leaving nothing unsent.
    ASSERT_TRUE(session.Exec("ALTER TABLE records DROP CONSTRAINT no_99"));
    const SendReport later = SendUnsent(*local, address_);
    ASSERT_FALSE(later.Problem) << later.Problem.Detail;
    EXPECT_EQ(later.Unsent, 0);
}

// Name becomes the suffix of each test's name, Sql damages the server after the first send, and
// Named must appear in the failure detail.
struct Damage {
    const char* Name;
    const char* Sql;
    const char* Named;  // what the message names
};

// Reuses the fixture's SetUp, so each instance gets a fresh database and address.
class DamagedServer : public FleetServerTrust, public ::testing::WithParamInterface<Damage> {};

// The first send lays out the server and stores 10 records. After the damage, a longer download of
// the same device is refused. Sources stays at 1, which shows that nothing of the second download
// arrived.
TEST_P(DamagedServer, IsRefusedWithWhatItLacksAndReceivesNothing) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 10)));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    auto session = Session();
    ASSERT_TRUE(session.Exec(GetParam().Sql));

    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 30), 1'700'000'100'000));
    const SendReport report = SendUnsent(*local, address_);
    EXPECT_EQ(report.Problem.Failure, ServerFailure::LayoutDamaged);
    EXPECT_NE(report.Problem.Detail.find(GetParam().Named), std::string::npos)
        << report.Problem.Detail;
    EXPECT_EQ(report.Unsent, 1);
    EXPECT_EQ(session.Count("SELECT count(*) FROM sources"), 1);
    EXPECT_NE(SendReportText(kNoTexts, address_, report).find("lacks parts"), std::string::npos);
}

// The lambda names each instance, for example
// Layouts/DamagedServer.IsRefusedWithWhatItLacksAndReceivesNothing/DroppedColumn.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DamagedServer,
    ::testing::Values(
        Damage{"DroppedColumn", "ALTER TABLE records DROP COLUMN reading", "records.reading"},
        Damage{"DroppedIndex", "DROP INDEX records_taken", "index records_taken"},
        Damage{"DroppedTable", "DROP TABLE device_summary", "table device_summary"},
        Damage{"DroppedFunction", "DROP FUNCTION fleet_add_months", "function fleet_add_months"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FleetServerTrust, AServerHoldingAnArchiveOfAnEarlierFormIsLeftAlone) {
    auto session = Session();
    // These two tables are made by hand before any send, so the server looks like an earlier
    // layout rather than an empty one.
    ASSERT_TRUE(session.Exec("CREATE TABLE archive_sync_schema (version INTEGER NOT NULL)"));
    ASSERT_TRUE(session.Exec("CREATE TABLE records (id BIGINT)"));
    ArchiveInFolder place;
    auto local = place.Open();
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 3)));

    const SendReport report = SendUnsent(*local, address_);
    EXPECT_EQ(report.Problem.Failure, ServerFailure::EarlierLayout);
    EXPECT_EQ(report.Unsent, 1);
    // No fleet_schema table exists afterwards, which shows that the send did not lay out or change
    // this server.
    EXPECT_EQ(session.Count("SELECT count(*) FROM information_schema.tables WHERE table_name ="
                            " 'fleet_schema'"),
              0);
}

TEST_F(FleetServerTrust, ATableLockedByAnotherSessionEndsTheSendWithAMessageAndKeepsTheQueue) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 5)));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    // This download extends the first from 5 to 9 records, so the later send adds 9 − 5 = 4.
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 9), 1'700'000'100'000));

    auto holder = Session();
    // The lock lasts until the COMMIT on this same session, so the send meets it on the sources
    // table.
    ASSERT_TRUE(holder.Exec("BEGIN"));
    ASSERT_TRUE(holder.Exec("LOCK TABLE sources IN ACCESS EXCLUSIVE MODE"));
    const SendReport report = SendUnsent(*local, address_);
    // The detail is put in brackets so that an empty detail is still visible in the failure
    // output.
    EXPECT_EQ(report.Problem.Failure, ServerFailure::TimedOut)
        << "[" << report.Problem.Detail << "]";
    EXPECT_EQ(report.Unsent, 1);
    EXPECT_NE(SendReportText(kNoTexts, address_, report).find("did not answer in time"),
              std::string::npos);
    // Committing releases the lock, and the download that was kept in the queue goes on the next
    // send.
    ASSERT_TRUE(holder.Exec("COMMIT"));

    const SendReport later = SendUnsent(*local, address_);
    ASSERT_FALSE(later.Problem) << later.Problem.Detail;
    EXPECT_EQ(later.Records, 4);
    EXPECT_EQ(later.Unsent, 0);
}

TEST_F(FleetServerTrust, ProgrammingRunsReachTheServerOnceWithTheSite) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    for (const auto& [at, outcome] :
         {std::pair{int64_t(1'800'000'000), "interrupted"}, {int64_t(1'800'000'600), "updated"}}) {
        ArchiveUpdateRun run;
        run.Serial = "KV1";
        run.Model = "KOVAN";
        run.StartedAt = at;
        run.FromVersion = "2.01";
        run.ToVersion = "2.03";
        run.Outcome = outcome;
        run.PcName = "PC-1";
        run.UserAccount = "tester";
        ASSERT_FALSE(AddUpdateRun(*local, run).Failed());
    }
    ASSERT_FALSE(SendUnsent(*local, address_, "north").Problem);
    // The second send must add nothing, so the server still holds exactly the two runs, with their
    // site.
    ASSERT_FALSE(SendUnsent(*local, address_, "north").Problem);
    auto session = Session();
    EXPECT_EQ(session.Count("SELECT count(*) FROM update_history WHERE site = 'north'"), 2);
}

TEST_F(FleetServerTrust, ADownloadLongerThanOneStatementArrivesWhole) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    std::vector<std::string> lines;
    // 8492 records, which is 300 more than 8192. Month 1 + c%12 and day 1 + c%28 keep each date
    // within days 1 to 28. Every 31st record has reading 250, and every 7th has the search text
    // "late".
    for (int c = 1; c <= 8192 + 300; ++c)
        lines.push_back(RecordPacketLine(c, c % 31 == 0 ? 250 : 0, 2024, 1 + c % 12, 1 + c % 28,
                                         c % 24, c % 60, 0, 0x00, c % 7 == 0 ? "late" : ""));
    Store(*local, DownloadOf("K1001", lines));
    const SendReport report = SendUnsent(*local, address_);
    ASSERT_FALSE(report.Problem) << report.Problem.Detail.substr(0, 300);
    EXPECT_EQ(report.Records, 8192 + 300);
    auto session = Session();
    EXPECT_EQ(session.Count("SELECT count(*) FROM records"), 8192 + 300);
    // The multiples of 7 up to 8492 number 8492 / 7 = 1213, rounded down, since 7 × 1213 = 8491.
    EXPECT_EQ(session.Count("SELECT count(*) FROM records WHERE search_text = 'late'"), 1213);
}

TEST_F(FleetServerTrust, RetentionDropsWholeMonthsAndDeletesTheRestOfTheDaysMonthRowByRow) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    // One test a day from 1 March 2024: March, April, May and part of June.
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 100)));
    std::vector<std::string> other = RecordPacketLines(1, 100);
    // Index 40 is counter 41, in month 3 + 40/28 = 4 on day 1 + 40%28 = 13. That puts its only
    // difference, reading 999, on 13 April, inside a month that retention drops whole.
    other[40] = RecordPacketLine(41, 999, 2024, 3 + 40 / 28, 1 + 40 % 28, 8 + 41 % 10, 41 % 60);
    ArchiveInFolder second;
    auto b = second.Open();
    Store(*b, DownloadOf("K1001", other, 1'700'000'100'000));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    ASSERT_EQ(SendUnsent(*b, address_).Conflicts.size(), 1u);  // counter 41, in April

    std::string problem;
    const std::string url = ServerUrl(PlainServer(), database_);
    auto server = OpenServerArchive(url, kNoTexts, problem);
    ASSERT_TRUE(server) << problem;
    auto session = Session();
    // The number of records before the cut is counted on the server rather than fixed, so the
    // expected values follow whatever dates were stored.
    const long long beforeCut = session.Count(
        "SELECT count(*) FROM records WHERE rec_year = 2024 AND (rec_month < 5 OR"
        " (rec_month = 5 AND rec_day < 10))");
    const FleetDeletion gone =
        DeleteFleetRecordsBefore(*server, TDate{2024, 5, 10}, {1'700'000'300'000, "PC-9", "admin"});
    ASSERT_FALSE(gone.Problem) << gone.Problem.Detail;
    // March and April go whole, and the first nine days of May are deleted row by row. The April
    // conflict goes with its month, so no conflict rows are left.
    EXPECT_EQ(gone.MonthsDropped, 2);
    EXPECT_EQ(gone.RecordsDeleted, beforeCut);
    EXPECT_EQ(session.Count("SELECT count(*) FROM records"), 100 - beforeCut);
    EXPECT_EQ(session.Count("SELECT records FROM device_summary"), 100 - beforeCut);
    EXPECT_EQ(session.Count("SELECT conflicts FROM device_summary"), 0);
    EXPECT_EQ(session.Count("SELECT count(*) FROM record_conflicts"), 0);
    EXPECT_EQ(session.Count("SELECT count(*) FROM pg_class WHERE relname IN ('records_2024_03',"
                            " 'records_2024_04')"),
              0);
    // The log row records how many records the deletion removed, and it must match the count taken
    // before the cut.
    EXPECT_EQ(session.Count("SELECT records_deleted FROM archive_log"), beforeCut);
}
