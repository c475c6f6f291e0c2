// Sending local archives to a real PostgreSQL server started by the test: each
// download once, each record once, whatever is repeated or interrupted, and the
// local archive keeps everything whatever the server does.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <thread>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveSend.h"
#include "support/WaitUntil.h"

namespace {

const TextTable kNoTexts;

// Reads the URL and records a non-fatal failure if it is refused, but still returns whatever
// address came back, so the calling test goes on and fails later in a way that shows where.
ArchiveServerAddress AddressOf(const std::string& url) {
    const ArchiveServerAddressRead read = ReadArchiveServerAddress(url);
    EXPECT_EQ(read.Problem, AddressProblem::None) << read.Detail;
    return read.Address;
}

// The ASSERT only leaves this helper, not the calling test. A refused store therefore marks the
// test failed, yet the test keeps running, and later counts show how far it got.
void Store(Archive& archive, const ArchiveDownload& download) {
    const ArchiveStoreResult stored = StoreDownload(archive, download);
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
}

// A query's first value on a connection of the test (PGPASSFILE must name the
// password).
QVariant ServerValue(const PostgresServer& server, const std::string& database,
                     const QString& sql) {
    // Stays an invalid QVariant when the connection or the query fails. Callers then read 0 from
    // toLongLong and an empty text from toString.
    QVariant value;
    {
        // The connection is made in an inner block so that db and every query on it are destroyed
        // before removeDatabase below. Qt warns if a connection is removed while objects still use
        // it. The fixed name means only one such check connection exists at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "send-test-check");
        db.setHostName(QString::fromStdString(server.Host()));
        db.setPort(server.Port());
        db.setDatabaseName(QString::fromStdString(database));
        db.setUserName(QString::fromStdString(server.User()));
        if (!db.open()) {
            ADD_FAILURE() << db.lastError().text().toStdString();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql) || !q.next())
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            else
                value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase("send-test-check");
    return value;
}

// Gives -1 when the query yields no row. No real count equals -1, so an expectation on the count
// fails visibly instead of passing on a default 0.
long long LocalCount(Archive& archive, const QString& sql) {
    QSqlQuery q(archive.Db());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Every record of an archive as one text: device serial, counter, date and time,
// raw fields, free text bytes and shown row, in a fixed order. Equal texts:
// equal records, byte for byte.
const QString kRecordsDigest =
    "SELECT string_agg(line, '|' ORDER BY line) FROM (SELECT concat_ws(',', encode(d.serial, "
    "'hex'),"
    " r.counter, r.taken, r.mode_byte, r.reading, r.second_reading, r.temperature, r.slope,"
    " encode(r.free_text, 'hex'), encode(r.shown_mode, 'hex'), encode(r.shown_result, 'hex'),"
    " encode(r.shown_date, 'hex'), encode(r.shown_time, 'hex')) AS line"
    " FROM records r JOIN devices d ON d.id = r.device_id) AS lines";

// The same digest of a local archive, made in C++ (SQLite has no string_agg
// ordering or encode).
std::string LocalDigest(Archive& archive) {
    // The 13 columns come in the same order as the concat_ws arguments of kRecordsDigest. This
    // lets each local line be built field for field like the server's line.
    QSqlQuery q(archive.Db());
    EXPECT_TRUE(
        q.exec("SELECT d.serial, r.counter, r.taken, r.mode_byte, r.reading,"
               " r.second_reading, r.temperature, r.slope, r.free_text, r.shown_mode,"
               " r.shown_result, r.shown_date, r.shown_time"
               " FROM records r JOIN devices d ON d.id = r.device_id"));
    std::vector<std::string> lines;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 13; ++i) {
            const QVariant v = q.value(i);
            // Skipping NULL fields mirrors concat_ws. Without it, a NULL would add an extra comma
            // on one side only and the digests would differ.
            if (v.isNull()) continue;  // concat_ws leaves NULLs out
            // Column 0 (serial) and columns 8 to 12 (free text and shown values) are blobs. They
            // are hex-encoded to match encode(..., 'hex') on the server; for example, serial bytes
            // "K1" become "4b31". Every other column uses its plain text form.
            const bool bytes = i == 0 || i >= 8;
            fields << (bytes ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
        }
        lines.push_back(fields.join(',').toStdString());
    }
    // Sorting puts the lines in a fixed order, as ORDER BY line does on the server, so the order
    // rows come back in does not matter.
    std::sort(lines.begin(), lines.end());
    std::string digest;
    // Only lines after the first get a "|". Lines {"a","b"} give "a|b", and no lines give "",
    // which equals the empty text that toString makes of the server's NULL for an empty table.
    for (const auto& l : lines) digest += (digest.empty() ? "" : "|") + l;
    return digest;
}

// A free text with quotes, a semicolon, a backslash, a NUL byte and a byte that
// is not UTF-8.
const std::string kAwkwardText = std::string("it's \"odd\"; C:\\x ") + '\0' + "\xff end";

class ArchiveSend : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixture's own password file is kept as a member, not a local, so it lasts until the
        // test ends.
        BREV_NEED_POSTGRES(PlainServer());
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Each test gets a fresh database named "t_" plus up to six digits taken from a hash of
        // the test's name, so tests do not see each other's rows.
        database_ = FreshDatabase(PlainServer(),
                                  "t_" + std::to_string(std::hash<std::string>{}(name) % 1000000));
        address_ = AddressOf(ServerUrl(PlainServer(), database_));
    }
    // A failed query is reported by ServerValue and then counts as 0 here.
    long long ServerCount(const QString& sql) {
        return ServerValue(PlainServer(), database_, sql).toLongLong();
    }
    std::unique_ptr<PasswordFile> passwords_;
    std::string database_;
    ArchiveServerAddress address_;
};

TEST_F(ArchiveSend, EveryDownloadReachesTheServerOnceAndSendingAgainAddsNothing) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    std::vector<std::string> lines = RecordPacketLines(1, 10);
    // Line index 4 is the record with counter 5, and it carries the awkward free text. The same
    // replacement is made in the next download, so the record repeated in both is identical there.
    lines[4] = RecordPacketLine(5, 120, 2024, 3, 5, 9, 5, 0, 0x00, kAwkwardText);
    Store(*local, DownloadOf("K1001", lines));
    lines = RecordPacketLines(1, 13);
    lines[4] = RecordPacketLine(5, 120, 2024, 3, 5, 9, 5, 0, 0x00, kAwkwardText);
    // This is the second K1001 download, holding counters 1 to 13 and passed its own extra value;
    // the three sources counted below show it is kept apart from the first.
    Store(*local, DownloadOf("K1001", lines, 1'700'000'100'000));
    Store(*local, DownloadOf("K2002", RecordPacketLines(1, 5)));

    // Counts downloads, not records: the two K1001 downloads plus the K2002 one.
    EXPECT_EQ(CountUnsent(*local, address_), 3);
    const SendReport first = SendUnsent(*local, address_);
    ASSERT_FALSE(first.Problem) << first.Problem.Detail;
    EXPECT_EQ(first.Downloads, 3);
    // 18 = 10 from the first K1001 download + 3 new ones (11 to 13) from the second + 5 from
    // K2002. The ten records repeated in the second download are stored only once.
    EXPECT_EQ(first.Records, 18);
    EXPECT_EQ(first.Unsent, 0);
    EXPECT_EQ(CountUnsent(*local, address_), 0);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 18);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM sources"), 3);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM devices"), 2);
    // Every record byte for byte, the awkward free text included.
    EXPECT_EQ(ServerValue(PlainServer(), database_, kRecordsDigest).toString().toStdString(),
              LocalDigest(*local));
    // Compares the hex of the stored free text with the hex of kAwkwardText. This proves the NUL
    // byte and the non-UTF-8 byte arrived unchanged, since fromStdString keeps the full length of
    // the std::string.
    EXPECT_EQ(ServerValue(PlainServer(), database_,
                          "SELECT encode(free_text, 'hex') FROM records WHERE counter = 5"
                          " AND device_id = (SELECT id FROM devices WHERE serial = 'K1001')")
                  .toString()
                  .toStdString(),
              QByteArray::fromStdString(kAwkwardText).toHex().toStdString());

    // A second send right after the first finds nothing unsent and leaves the server counts as
    // they were.
    const SendReport again = SendUnsent(*local, address_);
    ASSERT_FALSE(again.Problem) << again.Problem.Detail;
    EXPECT_EQ(again.Downloads, 0);
    EXPECT_EQ(again.Records, 0);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 18);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM sources"), 3);

    // The next download of the device sends only its three new records.
    lines = RecordPacketLines(1, 16);
    // Counters 1 to 16 with the same fifth record. Only 14 to 16 are new to the server, so records
    // go from 18 to 21.
    lines[4] = RecordPacketLine(5, 120, 2024, 3, 5, 9, 5, 0, 0x00, kAwkwardText);
    Store(*local, DownloadOf("K1001", lines, 1'700'000'200'000));
    const SendReport next = SendUnsent(*local, address_);
    ASSERT_FALSE(next.Problem) << next.Problem.Detail;
    EXPECT_EQ(next.Downloads, 1);
    EXPECT_EQ(next.Records, 3);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 21);
}

TEST_F(ArchiveSend, TheServerFindsTheSameTracesAsTheLocalArchive) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    // 0, 3 (0.00 mg/l: a trace), 45 (0.04 mg/l), and a quick yes/no test with 3
    // ("No Alcohol": a trace).
    Store(*local, DownloadOf("K1001", {RecordPacketLine(1, 0, 2024, 3, 1),
                                       RecordPacketLine(2, 3, 2024, 3, 2),
                                       RecordPacketLine(3, 45, 2024, 3, 3),
                                       RecordPacketLine(4, 3, 2024, 3, 4, 12, 0, 0, 0x05)}));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    std::string problem;
    // The server is opened as an Archive too, so the same ArchiveRecords query runs on both and
    // the trace results below are compared one for one.
    auto server = OpenServerArchive(ServerUrl(PlainServer(), database_), kNoTexts, problem);
    ASSERT_TRUE(server) << problem;
    // For each result the local archive and the server must list the same counters in the same
    // order. A trace must be told apart from both a real reading and no alcohol on each side.
    for (const auto& [result, counters] : {std::pair{TestResult::Trace, std::vector<int>{2, 4}},
                                           std::pair{TestResult::Alcohol, std::vector<int>{3}},
                                           std::pair{TestResult::None, std::vector<int>{1}}}) {
        SCOPED_TRACE(ResultName(result));
        ArchiveRecordFilter filter;
        filter.Results = {result};
        for (Archive* archive : {local.get(), server.get()}) {
            ArchiveError error;
            std::vector<int> listed;
            for (const auto& r : ArchiveRecords(
                     *archive, filter, {ArchiveRecordColumn::Counter, false}, 0, 10, error))
                listed.push_back(r.Counter);
            EXPECT_FALSE(error.Failed()) << error.Detail;
            EXPECT_EQ(listed, counters);
        }
    }
}

TEST_F(ArchiveSend, TwoPcsSendingToOneServerGiveTheUnion) {
    ArchiveInFolder pcA, pcB;
    auto a = pcA.Open();
    auto b = pcB.Open();
    ASSERT_TRUE(a && b);
    Store(*a, DownloadOf("K1001", RecordPacketLines(1, 10)));
    // Counters 5 to 15 overlap PC A's 1 to 10. Since A sends first, B's first download adds only
    // counters 11 to 15.
    Store(*b, DownloadOf("K1001", RecordPacketLines(5, 15)));
    Store(*b, DownloadOf("K3003", RecordPacketLines(1, 4)));
    // Both archives number their downloads from 1: the server tells them apart.
    const SendReport fromA = SendUnsent(*a, address_, "depot north");
    const SendReport fromB = SendUnsent(*b, address_, "depot south");
    ASSERT_FALSE(fromA.Problem) << fromA.Problem.Detail;
    ASSERT_FALSE(fromB.Problem) << fromB.Problem.Detail;
    EXPECT_EQ(fromA.Records, 10);
    EXPECT_EQ(fromB.Downloads, 2);
    // 5 new K1001 records (11 to 15) + 4 from K3003.
    EXPECT_EQ(fromB.Records, 5 + 4);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 15 + 4);
    EXPECT_EQ(ServerCount("SELECT count(DISTINCT counter) FROM records WHERE device_id ="
                          " (SELECT id FROM devices WHERE serial = 'K1001')"),
              15);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM sources"), 3);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM devices"), 2);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM sources WHERE site = 'depot south'"), 2);
    // The device summary must agree with the record count, so records stored once per counter are
    // also summed once.
    EXPECT_EQ(ServerCount("SELECT sum(records) FROM device_summary"), 15 + 4);
}

TEST_F(ArchiveSend, EmptyDeviceValuesAndEmptyFreeTextsArriveEmptyNotMissing) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    TAlcoholInformation device = KovanInfo("K4004");
    // The cleared device values must reach the server as empty strings. The count below finds them
    // only where they equal '', not where they are NULL.
    device.SensorSN.clear();
    device.HWVer.clear();
    std::vector<std::string> lines = RecordPacketLines(1, 3);
    // The second record gets an empty free text. In the digest, concat_ws drops a NULL but keeps
    // an empty value, so a NULL arriving in its place would shorten the server's line.
    lines[1] = RecordPacketLine(2, 0, 2024, 3, 2, 10, 2, 0, 0x00, "");
    Store(*local, DownloadOf(device, lines));

    const SendReport report = SendUnsent(*local, address_);
    ASSERT_FALSE(report.Problem) << report.Problem.Detail;
    EXPECT_EQ(
        ServerCount("SELECT count(*) FROM devices WHERE sensor_serial = '' AND hw_version = ''"),
        1);
    EXPECT_EQ(ServerValue(PlainServer(), database_, kRecordsDigest).toString().toStdString(),
              LocalDigest(*local));
}

TEST_F(ArchiveSend, ADownloadTheServerCommittedButThatWasNotMarkedIsOnlyMarkedLater) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 10)));
    Store(*local, DownloadOf("K2002", RecordPacketLines(1, 3)));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    // As if the program had ended after the server's commit, before the mark.
    ASSERT_TRUE(QSqlQuery(local->Db()).exec("DELETE FROM sent_sources"));
    EXPECT_EQ(CountUnsent(*local, address_), 2);

    // The send recognises both downloads as already on the server. It counts them as AlreadyThere,
    // marks them, and stores no second copy, so the server still has 13 records and 2 sources.
    const SendReport again = SendUnsent(*local, address_);
    ASSERT_FALSE(again.Problem) << again.Problem.Detail;
    EXPECT_EQ(again.Downloads, 0);
    EXPECT_EQ(again.AlreadyThere, 2);
    EXPECT_EQ(again.Unsent, 0);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 13);
    EXPECT_EQ(ServerCount("SELECT count(*) FROM sources"), 2);
}

TEST_F(ArchiveSend, FailuresSayWhichAndTheLocalArchiveKeepsEverything) {
    struct Case {
        const char* what;
        std::string password;
        std::string url;
        ServerFailure failure;
        const char* words;
    };
    // The three cases cover a refused password, a TLS request to a server without TLS, and port 1
    // on the local host, where the test expects nothing to listen. Each must give its own failure
    // and its own words.
    const std::vector<Case> cases = {
        {"wrong password", "wrong", ServerUrl(PlainServer(), database_),
         ServerFailure::PasswordRefused, "did not accept the password"},
        {"TLS required, server without", PlainServer().Password(),
         ServerUrl(PlainServer(), database_, "sslmode=require"), ServerFailure::TlsRefused,
         "does not accept an encrypted (TLS) connection"},
        {"no server", PlainServer().Password(), "postgresql://brev_tester@127.0.0.1:1/" + database_,
         ServerFailure::Unreachable, "Cannot connect to the archive server"},
    };
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 10)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A password file with this case's password is written for this iteration only.
        PasswordFile passwords(PlainServer(), c.password);
        const ArchiveServerAddress address = AddressOf(c.url);
        const SendReport report = SendUnsent(*local, address);
        EXPECT_EQ(report.Problem.Failure, c.failure) << report.Problem.Detail;
        EXPECT_EQ(report.Downloads, 0);
        // After every failure the one download is still counted as unsent, and the local counts
        // below show nothing was removed from the local archive.
        EXPECT_EQ(report.Unsent, 1);
        const std::string text = SendReportText(kNoTexts, address, report);
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(text.find("1 downloads are not on the archive server yet"), std::string::npos)
            << text;
        EXPECT_EQ(LocalCount(*local, "SELECT count(*) FROM records"), 10);
        EXPECT_EQ(LocalCount(*local, "SELECT count(*) FROM sources"), 1);
    }
    // Nothing reached the server; the right password sends it all.
    const SendReport report = SendUnsent(*local, address_);
    ASSERT_FALSE(report.Problem) << report.Problem.Detail;
    EXPECT_EQ(report.Records, 10);
}

TEST_F(ArchiveSend, TheServerArchiveIsMadeByTheProgramAndANewerOneIsLeftAlone) {
    ArchiveInFolder place;
    auto local = place.Open();
    ASSERT_TRUE(local);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 2)));
    ASSERT_FALSE(SendUnsent(*local, address_).Problem);
    // The first send itself creates the server's tables and records the program's schema version.
    EXPECT_EQ(ServerCount("SELECT max(version) FROM fleet_schema"), kArchiveServerSchemaVersion);

    // A newer program has moved the server on.
    PlainServer().Sql("UPDATE fleet_schema SET version = 7", nullptr, database_);
    Store(*local, DownloadOf("K1001", RecordPacketLines(1, 4), 1'700'000'100'000));
    const SendReport report = SendUnsent(*local, address_);
    EXPECT_EQ(report.Problem.Failure, ServerFailure::NewerSchema);
    EXPECT_EQ(report.Unsent, 1);
    EXPECT_NE(SendReportText(kNoTexts, address_, report).find("newer version (7)"),
              std::string::npos);
    // The refused send wrote nothing: the records stay at 2 and the version stays at 7, so the
    // program neither stores nor steps the schema back.
    EXPECT_EQ(ServerCount("SELECT count(*) FROM records"), 2);
    EXPECT_EQ(ServerCount("SELECT max(version) FROM fleet_schema"), 7);
}

// A server of its own, as this test stops it.
TEST(ArchiveSendInterrupted, AServerStoppedInTheMiddleOfASendLosesAndDuplicatesNothing) {
    PostgresServer server;
    server.Start();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    const ArchiveServerAddress address = AddressOf(ServerUrl(server, server.Database()));

    ArchiveInFolder place;
    {
        // The archive is opened only inside this block. The sender thread below opens its own
        // archive, since a Qt SQL connection must be used only from the thread that made it.
        auto local = place.Open();
        ASSERT_TRUE(local);
        Store(*local, DownloadOf("K1001", RecordPacketLines(1, 10)));
        ASSERT_FALSE(SendUnsent(*local, address).Problem);
        // Counters 1 to 20 of K1001, of which 1 to 10 are already on the server, plus 7 records of
        // K2002. These two downloads are left unsent.
        Store(*local, DownloadOf("K1001", RecordPacketLines(1, 20), 1'700'000'100'000));
        Store(*local, DownloadOf("K2002", RecordPacketLines(1, 7)));
    }

    // A session of the test holds the records table, so that the send waits in
    // the middle of its first transaction; then the server stops.
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QPSQL", "holder");
        holder.setHostName(QString::fromStdString(server.Host()));
        holder.setPort(server.Port());
        holder.setDatabaseName(QString::fromStdString(server.Database()));
        holder.setUserName(QString::fromStdString(server.User()));
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        QSqlQuery q(holder);
        ASSERT_TRUE(q.exec("BEGIN"));
        // Until the holder's transaction ends, no other session can read or write records, so the
        // sender's transaction waits on it.
        ASSERT_TRUE(q.exec("LOCK TABLE records IN ACCESS EXCLUSIVE MODE"));

        SendReport interrupted;
        std::thread sender([&] {
            ArchiveError error;
            auto local = Archive::Open(place.File, error);
            if (local) interrupted = SendUnsent(*local, address);
        });
        // (Inside its transaction the holder sees the sessions as they were at its
        // first look unless it asks afresh.)
        const bool waiting = WaitUntil([&] {
            QSqlQuery w(holder);
            // pid <> pg_backend_pid() leaves out the holder's own session, so a count above 0
            // means another session, the sender, is waiting on a lock.
            return w.exec("SELECT pg_stat_clear_snapshot()") &&
                   w.exec(
                       "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                       " AND pid <> pg_backend_pid()") &&
                   w.next() && w.value(0).toInt() > 0;
        });
        EXPECT_TRUE(waiting);
        // The server stops while the sender's transaction is still open. PostgreSQL drops such an
        // uncommitted transaction, so nothing of this send is kept, and both downloads stay unsent
        // locally.
        EXPECT_TRUE(server.Stop()) << server.Error();
        sender.join();
        EXPECT_EQ(interrupted.Problem.Failure, ServerFailure::Lost) << interrupted.Problem.Detail;
        EXPECT_EQ(interrupted.Downloads, 0);
        EXPECT_EQ(interrupted.Unsent, 2);
        EXPECT_NE(SendReportText(kNoTexts, address, interrupted).find("stopped answering"),
                  std::string::npos);
        // The holder is closed before the block ends, so that removeDatabase below finds no
        // connection object still in use.
        holder.close();
    }
    QSqlDatabase::removeDatabase("holder");

    ASSERT_TRUE(server.Start()) << server.Error();
    ArchiveError error;
    auto local = Archive::Open(place.File, error);
    ASSERT_TRUE(local);
    // 27 = 20 records of K1001 + 7 of K2002. The local archive lost nothing in the interrupted
    // send.
    EXPECT_EQ(LocalCount(*local, "SELECT count(*) FROM records"), 27);
    const SendReport later = SendUnsent(*local, address);
    ASSERT_FALSE(later.Problem) << later.Problem.Detail;
    EXPECT_EQ(later.Downloads, 2);
    // 17 = the 10 K1001 records not yet on the server (11 to 20) + the 7 of K2002.
    EXPECT_EQ(later.Records, 17);
    EXPECT_EQ(later.Unsent, 0);
    EXPECT_EQ(ServerValue(server, server.Database(), "SELECT count(*) FROM records").toInt(), 27);
    EXPECT_EQ(ServerValue(server, server.Database(), "SELECT count(*) FROM sources").toInt(), 3);
    // The digest shows that, after the interruption and the resend, the server holds every record
    // once and byte for byte as the local archive does.
    EXPECT_EQ(ServerValue(server, server.Database(), kRecordsDigest).toString().toStdString(),
              LocalDigest(*local));
}

}  // namespace
