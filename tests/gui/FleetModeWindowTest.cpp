// Fleet mode in the window program: breathalysers plugged in one after another
// are each downloaded without a click, and the status line says when each may
// be unplugged, once its records are archived; one plugged in again with its
// records all archived is not read again; a download the archive cannot take
// (another program holds it) turns the status line red and is archived once
// the archive is free.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "app/ui/DownloadArchiver.h"
#include "app/ui/StatusLine.h"
#include "archive/Archive.h"
#include "gui/SimWindowFixture.h"
#include "sim/SimRecords.h"

namespace {

class FleetModeWindow : public SimWindowFixture {
  protected:
    ~FleetModeWindow() override {
        CloseWindows();
        if (archiving) state.Downloads.Remove(archiving);
        archiver.reset();
    }

    // The window program's archiving, as main() wires it.
    void OpenWindowsWithArchive() {
        OpenWindows();
        archiver =
            std::make_unique<TDownloadArchiver>(state.Texts, paths.DataFolder, &state.Keeping);
        archiving = ArchiveEveryDownload(state, *archiver);
        form1->AttachArchiver(archiver.get());
        state.FleetMode = true;  // the switch ticked (the settings file read at start says off)
        form1->show();
        form1->BootDelayTimerTimer();
    }

    int64_t ArchivedRecords() {
        ArchiveError error;
        auto archive = Archive::Open(paths.DataFolder / "archive.sqlite", error);
        if (!archive) return -1;
        QSqlQuery q(archive->Db());
        if (!q.exec("SELECT COUNT(*) FROM records") || !q.next()) return -1;
        return q.value(0).toLongLong();
    }

    void AddDevice(const std::string& port, const std::string& serial, size_t records, int set) {
        SimDeviceConfig device;
        device.ModelSN = serial;
        device.Records = GenerateRecords(set, records);
        sim.AddDevice(port, device);
        sim.SetUnplugged(port, true);
    }

    // The search runs about as often as its one-second timer would, until done
    // holds (a pass after every poll would count the watchdog's passes up
    // while records are still coming).
    bool SearchUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
        QElapsedTimer sinceTrigger;
        return PollUntil(
            [&] {
                if (!sinceTrigger.isValid() || sinceTrigger.elapsed() >= 250) {
                    form1->SearchDeviceTask->Trigger();
                    sinceTrigger.start();
                }
                return done();
            },
            timeoutMs);
    }

    QString Status() const { return form1->StatusLine->text(); }

    std::unique_ptr<TDownloadArchiver> archiver;
    int archiving = 0;
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};
};

TEST_F(FleetModeWindow, TwoDevicesAreDownloadedOnceEachAndTheFirstPluggedInAgainIsLeftAlone) {
    InstallFiles();
    AddDevice("SIM1", "KV26000001", 4, 1);
    AddDevice("SIM2", "KV26000002", 7, 2);
    ports.names = {"SIM1", "SIM2"};
    OpenWindowsWithArchive();

    sim.SetUnplugged("SIM1", false);
    const QString done1 =
        "KOVAN KV26000001 on SIM1: 4 records downloaded. Done, you may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == done1; })) << Status().toStdString();
    EXPECT_TRUE(viewForm->isVisible());
    EXPECT_EQ(viewForm->Grid().RowCount(), 5);  // titles and four records
    EXPECT_EQ(Log().count(done1), 1);

    sim.SetUnplugged("SIM1", true);
    ASSERT_TRUE(SearchUntil([&] { return state.Connected.load() == 0; }));
    EXPECT_FALSE(Status().contains("Lost")) << Status().toStdString();

    sim.SetUnplugged("SIM2", false);
    const QString done2 =
        "KOVAN KV26000002 on SIM2: 7 records downloaded. Done, you may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == done2; })) << Status().toStdString();
    EXPECT_EQ(viewForm->Grid().RowCount(), 8);
    sim.SetUnplugged("SIM2", true);
    ASSERT_TRUE(SearchUntil([&] { return state.Connected.load() == 0; }));

    sim.SetUnplugged("SIM1", false);
    const QString again =
        "KOVAN KV26000001 on SIM1: the archive already holds all its 4 records; not read again. "
        "You may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == again; })) << Status().toStdString();
    // The results of the second device are still those shown: no records were read.
    EXPECT_EQ(viewForm->Grid().RowCount(), 8);
    EXPECT_EQ(Log().count(done1), 1);
    EXPECT_EQ(ArchivedRecords(), 11);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FleetModeWindow, ADownloadTheArchiveCannotTakeIsRedUntilTheArchiveIsFreeAndThenArchived) {
    InstallFiles();
    AddDevice("SIM1", "KV26000001", 6, 1);
    AddDevice("SIM2", "KV26000002", 3, 2);
    ports.names = {"SIM1", "SIM2"};
    // Another program holds the archive for writing.
    std::filesystem::create_directories(paths.DataFolder);
    {
        ArchiveError error;
        ASSERT_TRUE(Archive::Open(paths.DataFolder / "archive.sqlite", error)) << error.Detail;
    }
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "fleet-window-other-program");
    other.setDatabaseName(QString::fromStdString((paths.DataFolder / "archive.sqlite").string()));
    ASSERT_TRUE(other.open());
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE")) << hold.lastError().text().toStdString();

    OpenWindowsWithArchive();
    sim.SetUnplugged("SIM1", false);
    ASSERT_TRUE(SearchUntil([&] { return Status().contains("NOT archived"); }))
        << Status().toStdString();
    EXPECT_TRUE(
        Status().contains("KOVAN KV26000001 on SIM1: 6 records downloaded but NOT "
                          "archived."))
        << Status().toStdString();
    EXPECT_FALSE(Status().contains("Done")) << Status().toStdString();
    EXPECT_EQ(form1->StatusLine->palette().color(QPalette::WindowText), QColor(160, 0, 0));
    EXPECT_TRUE(Log().contains("kept in memory")) << Log().toStdString();
    EXPECT_EQ(archiver->Waiting(), 1);

    // The next device, unplugged and plugged while the archive is still held:
    // its download waits behind the first one and is red for the same reason.
    sim.SetUnplugged("SIM1", true);
    ASSERT_TRUE(SearchUntil([&] { return state.Connected.load() == 0; }));
    sim.SetUnplugged("SIM2", false);
    ASSERT_TRUE(SearchUntil([&] {
        return Status().contains(
            "KOVAN KV26000002 on SIM2: 3 records downloaded but NOT archived.");
    })) << Status().toStdString();
    EXPECT_EQ(archiver->Waiting(), 2);
    EXPECT_EQ(Log().count("This download was not archived yet"), 2) << Log().toStdString();

    // The other program lets go: both downloads are archived, and the device is done.
    ASSERT_TRUE(hold.exec("COMMIT"));
    hold.finish();
    other.close();
    const QString done = "KOVAN KV26000002 on SIM2: 3 records downloaded. Done, you may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == done; }, 30000)) << Status().toStdString();
    EXPECT_EQ(archiver->Waiting(), 0);
    EXPECT_EQ(Log().count("now archived"), 2) << Log().toStdString();
    EXPECT_EQ(ArchivedRecords(), 9);
}

}  // namespace
