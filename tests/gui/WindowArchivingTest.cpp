// The window program keeps every download in the local archive, off the GUI
// thread: a complete download, a download cut off part-way (as incomplete,
// with what arrived), and, when the archive cannot be used, one log line
// naming it while the results grid and saving a results file go on as ever.
// With an archive server: what cannot be sent stays unsent and the status
// line counts it; it goes once the server is back, after the next download
// or on demand, never twice; the archive window shows the server's fleet.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTcpServer>
#include <fstream>
#include <memory>

#include "app/ui/DownloadArchiver.h"
#include "app/ui/StatusLine.h"
#include "archive/Archive.h"
#include "archive/ServerFixture.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "gui/SimWindowFixture.h"
#include "sim/SimRecords.h"
#include "support/FileBytes.h"

namespace {

struct SourceRow {
    int complete = -1;
    int recordCount = -1;
    int deviceTotal = -1;
};

class WindowArchiving : public SimWindowFixture {
  protected:
    ~WindowArchiving() override {
        CloseWindows();
        if (archiving) state.Downloads.Remove(archiving);
        archiver.reset();
    }

    VirtualBreathalyser& Start(size_t records, const std::string& server = "") {
        InstallFiles();
        SimDeviceConfig device;
        device.Records = GenerateRecords(7, records);
        VirtualBreathalyser& d = sim.AddDevice("SIM1", device);
        ports.names = {"SIM1"};
        OpenWindows();
        archiver =
            std::make_unique<TDownloadArchiver>(state.Texts, paths.DataFolder, &state.Keeping);
        archiver->SetServer(server);
        archiving = ArchiveEveryDownload(state, *archiver);
        form1->AttachArchiver(archiver.get());
        return d;
    }

    // Downloads and waits until the archiving of it (and of all before it) is over.
    bool DownloadAndArchive() {
        const int before = archiver->Finished();
        form1->btnDownload->click();
        return PollUntil(
            [&] {
                return viewForm->isVisible() && viewForm->Button2->isEnabled() &&
                       archiver->Finished() > before && archiver->Finished() == archiver->Queued();
            },
            15000);
    }

    bool ArchivingDone() {
        return PollUntil([&] { return archiver->Finished() == archiver->Queued(); }, 15000);
    }

    std::unique_ptr<Archive> Local() {
        ArchiveError error;
        auto archive = Archive::Open(paths.DataFolder / "archive.sqlite", error);
        EXPECT_TRUE(archive) << error.Detail;
        return archive;
    }
    static int64_t Count(Archive& archive, const char* sql) {
        QSqlQuery q(archive.Db());
        if (!q.exec(QString::fromLatin1(sql)) || !q.next()) return -1;
        return q.value(0).toLongLong();
    }
    static std::vector<SourceRow> Sources(Archive& archive) {
        QSqlQuery q(archive.Db());
        std::vector<SourceRow> out;
        if (!q.exec("SELECT complete, record_count, device_total FROM sources ORDER BY id"))
            return out;
        while (q.next())
            out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
        return out;
    }

    std::unique_ptr<TDownloadArchiver> archiver;
    int archiving = 0;
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};
};

TEST_F(WindowArchiving, ACompletedDownloadLandsInTheLocalArchiveAsComplete) {
    Start(40);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_EQ(viewForm->Grid().RowCount(), 41);

    auto archive = Local();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Count(*archive, "SELECT COUNT(*) FROM records"), 40);
    const auto sources = Sources(*archive);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].complete, 1);
    EXPECT_EQ(sources[0].recordCount, 40);
    EXPECT_TRUE(PollUntil([&] { return Log().contains("Archived in"); }));
    EXPECT_TRUE(Log().contains(": 40 new records, 0 already archived.")) << Log().toStdString();
    EXPECT_TRUE(boxes.empty());

    // The same device again adds nothing but a second download.
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_EQ(Count(*archive, "SELECT COUNT(*) FROM records"), 40);
    EXPECT_EQ(Sources(*archive).size(), 2u);
    EXPECT_TRUE(PollUntil([&] { return Log().contains(": 0 new records, 40 already archived."); }));
}

TEST_F(WindowArchiving, ADownloadCutOffPartWayLandsAsIncompleteWithTheRecordsThatArrived) {
    VirtualBreathalyser& device = Start(30);
    ASSERT_TRUE(Connect());
    device.FallSilentAfterRecord(12);
    const int before = archiver->Finished();
    form1->btnDownload->click();
    // The twelve records arrive first: passes run only then, since passes
    // that come faster than the timer's would give up a download that a busy
    // machine has not yet begun.
    ASSERT_TRUE(
        PollUntil([&] { return state.ProgressCount.load() >= 12 && device.IsSilent(); }, 30000));
    // The watchdog gives the download up after its passes without progress.
    ASSERT_TRUE(PollUntil(
        [&] {
            if (form1->SearchDeviceTask) form1->SearchDeviceTask->Trigger();
            return viewForm->Grid().CutOff() && archiver->Finished() > before &&
                   archiver->Finished() == archiver->Queued();
        },
        30000));
    EXPECT_EQ(viewForm->Grid().CutOffReceived, 12);

    auto archive = Local();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Count(*archive, "SELECT COUNT(*) FROM records"), 12);
    const auto sources = Sources(*archive);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].complete, 0);
    EXPECT_EQ(sources[0].recordCount, 12);
    EXPECT_EQ(sources[0].deviceTotal, 30);
    EXPECT_TRUE(PollUntil([&] { return Log().contains("as incomplete"); })) << Log().toStdString();
}

TEST_F(WindowArchiving, AnArchiveThatCannotBeUsedGivesOneLogLineAndTheGridAndSavingGoOn) {
    std::filesystem::create_directories(paths.DataFolder);
    const auto file = paths.DataFolder / "archive.sqlite";
    const std::string notADatabase = "these are someone's notes, not a database\n";
    {
        std::ofstream out(file, std::ios::binary);
        out << notADatabase;
    }
    Start(20);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_EQ(viewForm->Grid().RowCount(), 21);

    ASSERT_TRUE(PollUntil([&] { return Log().contains("was not archived"); }));
    const QStringList lines = Log().split('\n');
    int problemLines = 0;
    for (const QString& line : lines)
        if (line.contains("not archived")) {
            ++problemLines;
            EXPECT_TRUE(line.contains(QString::fromStdString(file.string()))) << line.toStdString();
        }
    EXPECT_EQ(problemLines, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(ReadBytes(file), notADatabase);  // never overwritten

    const auto saved = paths.DataFolder / "saved.csv";
    viewForm->SaveDialog1 = [&] { return saved.string(); };
    viewForm->Button2->click();
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(saved); }));
    EXPECT_FALSE(ReadBytes(saved).empty());
}

// Downloads that the server cannot take stay unsent and are counted on the
// status line; they go when it is back, after the next download and on
// demand, once each.
TEST_F(WindowArchiving, UnsentDownloadsAreCountedAndSentOnceWhenTheServerIsBack) {
    PostgresServer& server = PlainServer();
    BREV_NEED_POSTGRES(server);
    PasswordFile passwords(server, server.Password());
    const std::string database = FreshDatabase(server, "window_archive");
    const std::string url = ServerUrl(server, database);
    const auto serverCount = [&](const std::string& sql) {
        std::string out;
        EXPECT_TRUE(server.Sql(sql, &out, database)) << server.Error();
        return std::atoll(out.c_str());
    };

    ASSERT_TRUE(server.Stop()) << server.Error();
    Start(25, url);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_TRUE(PollUntil([&] { return archiver->Unsent() == 1; })) << archiver->Unsent();
    EXPECT_TRUE(form1->StatusLine->text().contains("1 downloads not sent to the archive server"))
        << form1->StatusLine->text().toStdString();
    EXPECT_TRUE(Log().contains("Cannot connect to the archive server")) << Log().toStdString();

    ASSERT_TRUE(server.Start()) << server.Error();
    // The next download sends both. The device gave the same records twice:
    // the server knows downloads by their content, and holds this one once.
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_TRUE(PollUntil([&] { return archiver->Unsent() == 0; })) << archiver->Unsent();
    EXPECT_FALSE(form1->StatusLine->text().contains("not sent"));
    EXPECT_EQ(serverCount("SELECT count(*) FROM records"), 25);
    EXPECT_EQ(serverCount("SELECT count(*) FROM sources"), 1);

    // On demand, from the archive window: nothing is left, nothing doubles.
    form1->ArchiveClick();
    ASSERT_TRUE(form1->archiveForm_);
    ASSERT_TRUE(form1->archiveForm_->SendNowButton()->isVisibleTo(form1->archiveForm_.get()));
    form1->archiveForm_->SendNowButton()->click();
    ASSERT_TRUE(ArchivingDone());
    EXPECT_EQ(serverCount("SELECT count(*) FROM records"), 25);
    EXPECT_EQ(serverCount("SELECT count(*) FROM sources"), 1);

    // The fleet on the server, and back to this PC's archive.
    TArchiveForm& window = *form1->archiveForm_;
    window.SourceBox()->setCurrentIndex(1);
    ASSERT_TRUE(PollUntil([&] { return !window.ConnectingToFleet(); }, 15000));
    ASSERT_TRUE(window.ShowingFleet()) << window.CountText().toStdString();
    EXPECT_TRUE(window.windowTitle().contains(QString::number(server.Port())));
    ArchiveRecordsModel* fleet = window.RecordsModel();
    while (fleet->canFetchMore()) fleet->fetchMore();
    EXPECT_EQ(fleet->rowCount(), 25);
    window.SourceBox()->setCurrentIndex(0);
    EXPECT_FALSE(window.ShowingFleet());
    EXPECT_TRUE(window.windowTitle().contains("archive.sqlite"));
}

TEST_F(WindowArchiving, TheFleetCannotBeShownWhileTheServerIsAwayAndTheLocalArchiveStays) {
    // A port where nothing listens: the connection is refused at once.
    Start(5, "postgresql://nobody@127.0.0.1:1/fleet?connect_timeout=2");
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(DownloadAndArchive());
    EXPECT_TRUE(PollUntil([&] { return archiver->Unsent() == 1; }));
    form1->ArchiveClick();
    ASSERT_TRUE(form1->archiveForm_);
    TArchiveForm& window = *form1->archiveForm_;
    window.SourceBox()->setCurrentIndex(1);
    ASSERT_TRUE(PollUntil([&] { return !window.ConnectingToFleet(); }, 15000));
    EXPECT_FALSE(window.ShowingFleet());
    EXPECT_EQ(window.SourceBox()->currentIndex(), 0);
    EXPECT_TRUE(window.CountText().contains("cannot be shown")) << window.CountText().toStdString();
    ArchiveRecordsModel* local = window.RecordsModel();
    while (local->canFetchMore()) local->fetchMore();
    EXPECT_EQ(local->rowCount(), 5);
}

// An archive server that takes the connection and never says a word: the
// client waits for its whole connect timeout. The window program names it, has
// downloaded records, and shows the archive window.
class SilentServerArchiving : public WindowArchiving {
  protected:
    TArchiveForm* OpenWithSilentServer(size_t records, int connectTimeout) {
        if (!silent.listen(QHostAddress::LocalHost)) return nullptr;
        Start(records, "postgresql://nobody@127.0.0.1:" + std::to_string(silent.serverPort()) +
                           "/fleet?connect_timeout=" + std::to_string(connectTimeout));
        if (!Connect() || !DownloadAndArchive()) return nullptr;
        form1->ArchiveClick();
        return form1->archiveForm_.get();
    }
    QTcpServer silent;
};

TEST_F(SilentServerArchiving, AServerThatDoesNotAnswerDoesNotHoldUpTheArchiveWindow) {
    TArchiveForm* opened = OpenWithSilentServer(5, 3);
    ASSERT_TRUE(opened);
    TArchiveForm& window = *opened;

    window.SourceBox()->setCurrentIndex(1);
    // The window goes on at once: it says what it waits for, the switch waits
    // with it, and the local records can still be read.
    EXPECT_TRUE(window.ConnectingToFleet());
    EXPECT_TRUE(window.CountText().contains("Connecting to the archive server"))
        << window.CountText().toStdString();
    EXPECT_FALSE(window.SourceBox()->isEnabled());
    ArchiveRecordsModel* local = window.RecordsModel();
    while (local->canFetchMore()) local->fetchMore();
    EXPECT_EQ(local->rowCount(), 5);

    // Once the attempt has timed out, the window says so and stays with this PC.
    ASSERT_TRUE(PollUntil([&] { return !window.ConnectingToFleet(); }, 20000));
    EXPECT_FALSE(window.ShowingFleet());
    EXPECT_EQ(window.SourceBox()->currentIndex(), 0);
    EXPECT_TRUE(window.SourceBox()->isEnabled());
    EXPECT_TRUE(window.CountText().contains("cannot be shown")) << window.CountText().toStdString();
}

TEST_F(SilentServerArchiving, AServerNamedWhileAnotherIsTriedIsNotOpenedByThatAttempt) {
    TArchiveForm* shown = OpenWithSilentServer(3, 2);
    ASSERT_TRUE(shown);
    TArchiveForm& window = *shown;
    window.SourceBox()->setCurrentIndex(1);
    ASSERT_TRUE(window.ConnectingToFleet());

    // The settings name another server meanwhile: the attempt for the first one
    // neither opens it on the window's thread nor reports on it.
    int opened = 0;
    window.SetServer(
        [&opened](std::string&) {
            ++opened;
            return std::unique_ptr<Archive>();
        },
        [] {});
    ASSERT_TRUE(PollUntil([&] { return !window.ConnectingToFleet(); }, 15000));
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(window.ShowingFleet());
    EXPECT_EQ(window.SourceBox()->currentIndex(), 0);
    EXPECT_TRUE(window.SourceBox()->isEnabled());
    EXPECT_TRUE(window.CountText().startsWith("3 records")) << window.CountText().toStdString();
}

}  // namespace
