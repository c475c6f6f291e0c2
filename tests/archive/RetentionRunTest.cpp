// Deleting records as a user asks for it: what is deleted and logged, and the
// rule for records the archive server does not hold, against a real
// PostgreSQL server started by the test and one that cannot be reached.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "ArchiveFixtures.h"
#include "ServerFixture.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveQuery.h"
#include "archive/RetentionRun.h"

namespace {

// An empty text table, so the outcome text below comes out in its built-in English wording.
const TextTable kNoTexts;
// Time in milliseconds, PC name and user account; every log line is checked against these three.
const ArchiveOrigin kWho{1'700'000'500'000, "PC-7", "officer"};
// Nothing listens on port 1 of this machine.
const std::string kAwayServer = "postgresql://fleet@127.0.0.1:1/breath?connect_timeout=2";

// Scopes with a single limit set, the rest left at their defaults.
RetentionScope Before(TDate day) {
    RetentionScope scope;
    scope.Before = day;
    return scope;
}

RetentionScope OfDevice(const std::string& serial) {
    RetentionScope scope;
    scope.Serial = serial;
    return scope;
}

class Retention : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive);
        // K1001: tests 1 to 6 on 1 to 6 March 2024; K2002: tests 1 to 4.
        Store(DownloadOf("K1001", RecordPacketLines(1, 6)));
        Store(DownloadOf("K2002", RecordPacketLines(1, 4)));
    }
    void Store(const ArchiveDownload& download) {
        ASSERT_FALSE(StoreDownload(*archive, download).Error.Failed());
    }
    // An empty filter counts every record of both devices; the error is not looked at.
    int Records() {
        ArchiveError error;
        return CountArchiveRecords(*archive, {}, error);
    }
    size_t LogLines() {
        ArchiveError error;
        return ArchiveLog(*archive, error).size();
    }

    ArchiveInFolder place;
    // Declared after place, so the folder exists when the archive is opened from it.
    std::unique_ptr<Archive> archive = place.Open();
};

// The cases run one after another on the same archive. Deleting before 4 March takes tests 1 to 3
// of both devices, 3 + 3 = 6, leaving 4. K2002 then has only its test 4 left, so the second case
// deletes 1 and leaves 3.
TEST_F(Retention, WithoutAServerTheScopeIsDeletedAndLoggedWithWhoAndWhen) {
    struct Case {
        const char* what;
        RetentionScope scope;
        int deleted;
        const char* action;
        const char* serial;
    };
    const Case cases[] = {
        {"before a day, which is kept", Before({2024, 3, 4}), 6, "delete records before", ""},
        {"one device", OfDevice("K2002"), 1, "delete device records", "K2002"},
    };
    int left = 10;
    size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No server address and unsent records not included: no server is asked, so ServerText
        // stays empty.
        const RetentionRequest request{c.scope, {}, false};
        // The preview counts exactly what the run then deletes.
        EXPECT_EQ(PreviewRetention(*archive, request).Records, c.deleted);
        const RetentionOutcome outcome = RunRetention(*archive, request, kWho, kNoTexts);
        EXPECT_EQ(outcome.Outcome, RetentionOutcome::Result::Deleted);
        EXPECT_EQ(outcome.Records, c.deleted);
        EXPECT_TRUE(outcome.ServerText.empty()) << "no server asked";
        left -= c.deleted;
        EXPECT_EQ(Records(), left);
        ArchiveError error;
        const auto log = ArchiveLog(*archive, error);
        // Each run adds one log line, so the expected count grows by one per case.
        ASSERT_EQ(log.size(), ++logged);
        EXPECT_EQ(log.back().Action, c.action);
        EXPECT_EQ(log.back().Serial, c.serial);
        EXPECT_EQ(log.back().PcName, "PC-7");
        EXPECT_EQ(log.back().UserAccount, "officer");
        EXPECT_EQ(log.back().AtMs, kWho.AtMs);
        EXPECT_EQ(log.back().RecordsDeleted, c.deleted);
    }
    RetentionOutcome one;
    one.Outcome = RetentionOutcome::Result::Deleted;
    one.Records = 1;
    // The text is built from a hand-made outcome and names the archive file passed in.
    EXPECT_EQ(RetentionOutcomeText(kNoTexts, {OfDevice("K2002"), {}, false}, one, "archive.sqlite"),
              "Deleted 1 records (the records of the device K2002) from the archive "
              "archive.sqlite. Its log keeps who deleted them and when.");
}

// A device with no records gives NothingToDelete rather than a deletion of zero, and writes no log
// line.
TEST_F(Retention, AScopeWithoutRecordsDeletesAndLogsNothing) {
    const RetentionOutcome outcome =
        RunRetention(*archive, {OfDevice("K9999"), {}, false}, kWho, kNoTexts);
    EXPECT_EQ(outcome.Outcome, RetentionOutcome::Result::NothingToDelete);
    EXPECT_EQ(Records(), 10);
    EXPECT_EQ(LogLines(), 0u);
}

// Port 1 with a two-second connect timeout makes the server fail fast. With no answer from it, all
// six records count as unsent, so the run is refused as ServerUnknown and names the server. Only
// with the third field set to true is the same scope deleted anyway: 10 - 6 = 4.
TEST_F(Retention, AServerThatCannotBeReachedKeepsEveryRecordUnlessUnsentAreIncluded) {
    const RetentionRequest request{OfDevice("K1001"), kAwayServer, false};
    // Never reached: as far as this PC knows, none of them is on it.
    const RetentionCount preview = PreviewRetention(*archive, request);
    EXPECT_EQ(preview.Records, 6);
    EXPECT_EQ(preview.Unsent, 6);

    const RetentionOutcome refused = RunRetention(*archive, request, kWho, kNoTexts);
    EXPECT_EQ(refused.Outcome, RetentionOutcome::Result::ServerUnknown);
    EXPECT_TRUE(refused.Refused());
    EXPECT_NE(refused.ServerText.find("127.0.0.1:1/breath"), std::string::npos)
        << refused.ServerText;
    EXPECT_EQ(Records(), 10);
    EXPECT_EQ(LogLines(), 0u);

    const RetentionOutcome included =
        RunRetention(*archive, {OfDevice("K1001"), kAwayServer, true}, kWho, kNoTexts);
    EXPECT_EQ(included.Outcome, RetentionOutcome::Result::Deleted);
    EXPECT_EQ(included.Records, 6);
    EXPECT_EQ(Records(), 4);
}

TEST_F(Retention, TheDeletionItselfRefusesRecordsTheServerHasNotCommitted) {
    // Judged in the deletion's own transaction: a download archived after any
    // look at the server is still caught.
    const RetentionDeletion d =
        DeleteRetention(*archive, Before({2024, 3, 3}), kWho, "127.0.0.1:1/breath");
    // A refusal is not an error: the deletion reports no failure, yet it deletes and logs nothing
    // while records in scope are unsent.
    ASSERT_FALSE(d.Deletion.Error.Failed()) << d.Deletion.Error.Detail;
    EXPECT_TRUE(d.Refused());
    EXPECT_EQ(d.Unsent, 4);  // tests 1 and 2 of both devices
    EXPECT_EQ(d.Deletion.RecordsDeleted, 0);
    EXPECT_EQ(Records(), 10);
    EXPECT_EQ(LogLines(), 0u);
}

// Each test gets its own database on the shared plain server, dropped and made anew. The name is
// r_ plus the test name's hash modulo 1000000, so it has at most six digits.
class RetentionWithServer : public Retention {
  protected:
    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        Retention::SetUp();
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        server_ = ServerUrl(
            PlainServer(),
            FreshDatabase(PlainServer(),
                          "r_" + std::to_string(std::hash<std::string>{}(name) % 1000000)));
    }
    std::unique_ptr<PasswordFile> passwords_;
    std::string server_;
};

// The run sends before it deletes, and the send is not limited to the scope. The server ends with
// all 10 records, K2002's four included, while only K1001's six leave the archive.
TEST_F(RetentionWithServer, UnsentRecordsAreSentFirstAndThenDeleted) {
    const RetentionRequest request{OfDevice("K1001"), server_, false};
    EXPECT_EQ(PreviewRetention(*archive, request).Unsent, 6);

    const RetentionOutcome outcome = RunRetention(*archive, request, kWho, kNoTexts);
    EXPECT_EQ(outcome.Outcome, RetentionOutcome::Result::Deleted) << outcome.ServerText;
    EXPECT_EQ(outcome.Records, 6);
    EXPECT_FALSE(outcome.ServerText.empty());
    EXPECT_EQ(Records(), 4);
    // The server holds them: what was deleted here is kept there.
    std::string problem;
    auto fleet = OpenServerArchive(server_, kNoTexts, problem);
    ASSERT_TRUE(fleet) << problem;
    ArchiveError error;
    EXPECT_EQ(CountArchiveRecords(*fleet, {}, error), 10);
}

TEST_F(RetentionWithServer, RecordsTheServerCommittedAreDeletedAndOnesArchivedSinceAreRefused) {
    // Everything so far reaches the server; then a new download of K1001 comes in.
    const ArchiveSendOutcome sent = SendToArchiveServer(*archive, server_, kNoTexts);
    ASSERT_TRUE(sent.AllSent()) << sent.Text;
    // Tests 1 to 6 of K1001 are already stored, so only tests 7 and 8 are added: 10 + 2 = 12
    // records.
    Store(DownloadOf("K1001", RecordPacketLines(1, 8)));
    // This server text is what CountRetention and DeleteRetention judge the records against.
    const std::string shown = RetentionServerShown(server_);
    ASSERT_FALSE(shown.empty());

    const RetentionCount preview = CountRetention(*archive, OfDevice("K1001"), shown);
    EXPECT_EQ(preview.Records, 8);
    EXPECT_EQ(preview.Unsent, 2);  // tests 7 and 8
    // The whole K1001 scope is refused for its two unsent records; its six sent ones are not taken
    // on their own.
    const RetentionDeletion refused = DeleteRetention(*archive, OfDevice("K1001"), kWho, shown);
    EXPECT_TRUE(refused.Refused());
    EXPECT_EQ(refused.Unsent, 2);
    EXPECT_EQ(Records(), 12);
    // Before 5 March only sent records are taken.
    const RetentionDeletion older = DeleteRetention(*archive, Before({2024, 3, 5}), kWho, shown);
    EXPECT_FALSE(older.Refused());
    EXPECT_EQ(older.Deletion.RecordsDeleted, 8);
    EXPECT_EQ(Records(), 4);
}

}  // namespace
