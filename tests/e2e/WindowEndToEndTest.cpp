// The windows and the device machinery on a real serial port: brevsim serves a
// virtual breathalyser on a pseudo-terminal, the program opens it through the
// Qt serial component, finds the device, and downloads every record into the
// results window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <functional>

#include "app/ui/DownloadArchiver.h"
#include "app/ui/MainUnit.h"
#include "app/ui/StatusLine.h"
#include "config/Startup.h"
#include "e2e/Brevsim.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "link/ReceiveRing.h"
#include "platform/QtComm.h"
#include "platform/QtPortLister.h"
#include "platform/gui/QtUi.h"
#include "results/ui/ViewUnit.h"
#include "search/SearchThreads.h"

namespace {

class WindowEndToEnd : public WindowFixture {
  protected:
    WindowEndToEnd() {
        // The installed language and model files, as the program ships them.
        for (const char* name : {"languages.ini", "model.ini"})
            std::filesystem::copy_file(std::filesystem::path(BREV_SOURCE_DIR) / "settings" / name,
                                       paths.ProgramFolder / "settings" / name);
    }
    ~WindowEndToEnd() override {
        bridge.Shutdown();
        if (form1) form1->StopSearch();
        serial.Shutdown();
    }

    // Opens the windows on brevsim's port and waits until the device is connected.
    void Start(const Brevsim& sim) {
        serial.SetReceiveHandler([this](const uint8_t* buffer, size_t length) {
            Comm1ReceiveData(state, buffer, length);
        });
        ports = std::make_unique<QtPortLister>(std::vector<std::string>{sim.Port().toStdString()});
        form1 = std::make_unique<TForm1>(state, *ports, paths);
        viewForm = std::make_unique<TViewForm>(state);
        bridge.Attach(form1.get(), viewForm.get());
        ASSERT_FALSE(form1->TerminateRequested());
        form1->BootDelayTimerTimer();
        ASSERT_TRUE(PollUntil(
            [&] {
                form1->SearchDeviceTask->Trigger();
                return form1->btnDownload->isEnabled() &&
                       form1->Memo1->toPlainText().contains("Breathalyser successfully connected.");
            },
            20000));
    }

    QtComm serial;
    QtUi bridge{"Brevalon® Data Manager"};
    SharedState state{bridge, serial};
    std::unique_ptr<QtPortLister> ports;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TViewForm> viewForm;
    std::vector<QString> boxes;
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};

    // The program's windows on the given brevsim, joined as the program joins them.
    void OpenWindows(const Brevsim& sim) {
        serial.SetReceiveHandler([this](const uint8_t* buffer, size_t length) {
            Comm1ReceiveData(state, buffer, length);
        });
        ports = std::make_unique<QtPortLister>(std::vector<std::string>{sim.Port().toStdString()});
        form1 = std::make_unique<TForm1>(state, *ports, paths);
        viewForm = std::make_unique<TViewForm>(state);
        bridge.Attach(form1.get(), viewForm.get());
        TViewForm* results = viewForm.get();
        form1->SetResultsActions([results] { results->ShowResults(); },
                                 [results] {
                                     results->ShowResults();
                                     results->Button1Click();
                                 });
    }

    bool Connect() {
        form1->BootDelayTimerTimer();
        return PollUntil(
            [&] {
                form1->SearchDeviceTask->Trigger();
                return form1->btnDownload->isEnabled() &&
                       form1->Memo1->toPlainText().contains("Breathalyser successfully connected.");
            },
            20000);
    }
};

TEST_F(WindowEndToEnd, TheDeviceOnAPseudoTerminalIsFoundAndItsFiftyRecordsDownloaded) {
    Brevsim sim({"--records", "50", "--set", "5"});
    ASSERT_FALSE(sim.Port().isEmpty());
    serial.SetReceiveHandler(
        [this](const uint8_t* buffer, size_t length) { Comm1ReceiveData(state, buffer, length); });
    ports = std::make_unique<QtPortLister>(std::vector<std::string>{sim.Port().toStdString()});
    form1 = std::make_unique<TForm1>(state, *ports, paths);
    viewForm = std::make_unique<TViewForm>(state);
    bridge.Attach(form1.get(), viewForm.get());
    ASSERT_FALSE(form1->TerminateRequested());

    form1->BootDelayTimerTimer();
    ASSERT_TRUE(PollUntil(
        [&] {
            form1->SearchDeviceTask->Trigger();
            return form1->btnDownload->isEnabled() &&
                   form1->Memo1->toPlainText().contains("Breathalyser successfully connected.");
        },
        20000));

    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return viewForm->isVisible(); }, 30000));
    EXPECT_EQ(viewForm->Grid().RowCount(), 51);  // the title row and fifty records
    EXPECT_TRUE(form1->Memo1->toPlainText().contains("Total Number of Records: 50"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowEndToEnd, ADownloadCutOffRefusesFilesMeanwhileThenShowsAndSavesWhatArrived) {
    Brevsim sim({"--records", "40", "--set", "7", "--silent-after", "10"});
    ASSERT_FALSE(sim.Port().isEmpty());
    OpenWindows(sim);
    ASSERT_FALSE(form1->TerminateRequested());
    ASSERT_TRUE(Connect());
    int opened = 0;
    viewForm->OpenRecordDialog = [&] {
        ++opened;
        return std::string();
    };

    form1->btnDownload->click();
    // The device has sent ten records and fallen silent; the download is still open.
    ASSERT_TRUE(PollUntil(
        [&] { return state.ProgressCount.load() == 10 && state.OperationState.load() == 2; },
        20000));

    // A file cannot be opened meanwhile, neither from the main window nor from the results window.
    form1->btnOpenResults->click();
    viewForm->Button1Click();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(
        PollUntil([&] { return form1->Memo1->toPlainText().count("System is busy!") == 2; }));

    // The one-second passes give the silent device up after about 11 s: what
    // arrived is shown, marked as incomplete, with its buttons back.
    ASSERT_TRUE(
        PollUntil([&] { return viewForm->isVisible() && viewForm->Button2->isEnabled(); }, 30000));
    EXPECT_TRUE(
        form1->Memo1->toPlainText().contains("Download cut off: 10 of 40 records received."));
    EXPECT_EQ(viewForm->Grid().RowCount(), 11);  // titles and ten records
    EXPECT_EQ(viewForm->SaveStatus->text().toStdString(),
              "Incomplete download: 10 of 40 records. The breathalyser stopped answering; what "
              "arrived can be saved.");
    EXPECT_TRUE(viewForm->Button1->isEnabled());

    const std::filesystem::path saved = paths.DataFolder / "cut-off";
    std::filesystem::create_directories(paths.DataFolder);
    viewForm->SaveDialog1 = [&] { return saved.string(); };
    viewForm->Button2->click();
    std::ifstream in(saved.string() + ".csv", std::ios::binary);
    std::string line;
    int afterMarker = -1;
    bool kovan = false;
    while (std::getline(in, line)) {
        kovan |= line == "[Device Type]=KOVAN\r";
        if (afterMarker >= 0) ++afterMarker;
        if (line == "[Start to Write Datum Records]\r") afterMarker = 0;
    }
    EXPECT_TRUE(kovan);
    EXPECT_EQ(afterMarker, 11);  // the title line and the ten records
    EXPECT_TRUE(boxes.empty());
}

// After a connect the window asks the device for its information by itself,
// for the calibration badge only: the log keeps the search's lines, and the
// report appears when the user asks for it.
TEST_F(WindowEndToEnd, TheInformationAskedAfterAConnectShowsTheBadgeAndNoReport) {
    Brevsim sim({"--records", "2", "--calibrated", "01/02/2020"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim);

    ASSERT_TRUE(
        PollUntil([&] { return form1->CalibrationBadge->isVisibleTo(form1.get()); }, 20000));
    EXPECT_TRUE(form1->CalibrationBadge->text().startsWith("Calibration overdue since 31/01/2021"))
        << form1->CalibrationBadge->text().toStdString();
    EXPECT_FALSE(form1->Memo1->toPlainText().contains("Model Name:"));
    EXPECT_FALSE(form1->Memo1->toPlainText().contains("Last Calibration:"));

    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return viewForm->isVisible(); }, 30000));
    EXPECT_EQ(form1->Memo1->toPlainText().count("Model Name:"), 1);
    EXPECT_TRUE(boxes.empty());
}

// A device that is found but never answers the information request keeps its
// link pass after pass, long past the watchdog's 11 passes; there is no badge.
TEST_F(WindowEndToEnd, ADeviceThatNeverTellsItsInformationKeepsItsLink) {
    Brevsim sim({"--records", "2", "--no-info-answer"});
    ASSERT_FALSE(sim.Port().isEmpty());
    Start(sim);

    // The passes are stepped one by one instead of waiting for the timer.
    for (int pass = 0; pass < 25; ++pass) {
        const int32_t before = ReadBootTicks(state);
        form1->SearchDeviceTask->Trigger();
        ASSERT_TRUE(PollUntil(
            [&] { return ReadBootTicks(state) > before && state.SearchTrigger.load() == 0; },
            10000))
            << "pass " << pass;
    }

    EXPECT_EQ(state.Connected.load(), 1);
    EXPECT_TRUE(form1->btnDownload->isEnabled());
    EXPECT_EQ(state.OperationState.load(), 0);
    const QString log = form1->Memo1->toPlainText();
    EXPECT_EQ(log.count("Breathalyser successfully connected."), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("No found the device!")) << log.toStdString();
    EXPECT_FALSE(log.contains("Model Name:")) << log.toStdString();
    EXPECT_FALSE(form1->CalibrationBadge->isVisibleTo(form1.get()));
    EXPECT_TRUE(boxes.empty());
}

// Fleet mode on a real serial port: virtual breathalysers of a fleet, each
// kept at the same path, plugged in one after another (a brevsim started, then
// ended), are downloaded without a click and archived; the first one back a
// moment later, its records all archived, is not read again.
TEST_F(WindowEndToEnd, InFleetModeDevicesPluggedInOneAfterAnotherAreEachDownloadedOnce) {
    const std::string link =
        "/tmp/brev-fleet-e2e-" + std::to_string(QCoreApplication::applicationPid());
    serial.SetReceiveHandler(
        [this](const uint8_t* buffer, size_t length) { Comm1ReceiveData(state, buffer, length); });
    ports = std::make_unique<QtPortLister>(std::vector<std::string>{link});
    form1 = std::make_unique<TForm1>(state, *ports, paths);
    state.FleetMode = true;  // the switch ticked (the settings file read at start says off)
    viewForm = std::make_unique<TViewForm>(state);
    bridge.Attach(form1.get(), viewForm.get());
    // The archive, as the program wires it.
    TDownloadArchiver archiver(state.Texts, paths.DataFolder, &state.Keeping);
    struct Listening {
        SharedState& s;
        int id;
        ~Listening() { s.Downloads.Remove(id); }
    } listening{state, ArchiveEveryDownload(state, archiver)};
    form1->AttachArchiver(&archiver);
    form1->BootDelayTimerTimer();
    // Passes about as often as the one-second timer runs them: a pass after
    // every poll would count the watchdog's passes up while records are still coming.
    const auto searchUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer sinceTrigger;
        return PollUntil(
            [&] {
                if (!sinceTrigger.isValid() || sinceTrigger.elapsed() >= 250) {
                    form1->SearchDeviceTask->Trigger();
                    sinceTrigger.start();
                }
                return done();
            },
            30000);
    };
    const auto status = [&] { return form1->StatusLine->text(); };
    const QString l = QString::fromStdString(link);

    const struct {
        const char* serial;
        const char* records;
        QString said;
    } plugs[] = {
        {"KV26000001", "12",
         "KOVAN KV26000001 on " + l + ": 12 records downloaded. Done, you may unplug it."},
        {"KV26000002", "30",
         "KOVAN KV26000002 on " + l + ": 30 records downloaded. Done, you may unplug it."},
        {"KV26000001", "12",
         "KOVAN KV26000001 on " + l +
             ": the archive already holds all its 12 records; not read again. You may unplug it."},
    };
    int rows[3] = {};
    for (int i = 0; i < 3; ++i) {
        {
            Brevsim sim({"--serial", plugs[i].serial, "--records", plugs[i].records, "--link", l});
            ASSERT_FALSE(sim.Port().isEmpty());
            ASSERT_TRUE(searchUntil([&] { return status() == plugs[i].said; }))
                << i << ": " << status().toStdString();
            rows[i] = viewForm->Grid().RowCount();
        }  // unplugged
        ASSERT_TRUE(searchUntil([&] { return state.Connected.load() == 0; })) << i;
    }
    EXPECT_EQ(rows[0], 13);
    EXPECT_EQ(rows[1], 31);
    EXPECT_EQ(rows[2], 31);  // the second device's records: nothing downloaded since
    const QString log = form1->Memo1->toPlainText();
    EXPECT_EQ(log.count("Done, you may unplug it."), 2) << log.toStdString();
    EXPECT_EQ(log.count("records downloaded"), 2) << log.toStdString();
    EXPECT_TRUE(boxes.empty());
    form1->AttachArchiver(nullptr);
}

}  // namespace
