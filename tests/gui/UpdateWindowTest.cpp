// "Check for Updates and Install" in the main window, with a virtual
// breathalyser that runs older firmware and a programming run replaced by a
// fake: from the click through the boxes to the device found again.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>

#include "app/ui/StatusLine.h"
#include "gui/SimWindowFixture.h"
#include "support/FixedClock.h"

namespace {

class UpdateWindowTest : public SimWindowFixture {
  protected:
    UpdateWindowTest() {
        InstallFiles();
        SimDeviceConfig config;
        config.SWVer = "201005";
        device = &sim.AddDevice("SIM1", config);
        ports.names = {"SIM1"};
        OpenWindows();
        form1->SetClock(clock);

        FirmwareSteps steps;
        steps.UpdateBrevalonfirmwareFromWebsite = [this] {
            ++fetches;
            std::lock_guard lock(state.InfoLock);
            state.FirmwareModel = "Q7303 KOVAN";
            state.FirmwareVersion = "2.03.000";
            state.FirmwareMinHardware = "1.001";
            return true;
        };
        steps.LoadModelFirmware = [](int) { return false; };
        steps.StartFirmwareUpdate = [this] {
            ++runs;
            device->Configure([](SimDeviceConfig& c) { c.SWVer = "203000"; });
            device->SetBootloader(false);
            state.FlashResult.store(0xFF);
        };
        steps.BootReceiveByte = [](uint8_t) {};
        form1->SetFirmwareSteps(steps);
    }
    ~UpdateWindowTest() override { CloseWindows(); }

    // Search passes a fifth of a second apart: quicker than the program's
    // timer, yet slow enough for every reply to come before the watchdog counts
    // eleven passes.
    bool Passes(const std::function<bool()>& done, int timeoutMs = 15000) {
        QElapsedTimer sinceTrigger;
        sinceTrigger.start();
        form1->SearchDeviceTask->Trigger();
        return PollUntil(
            [&] {
                if (sinceTrigger.elapsed() >= 200) {
                    form1->SearchDeviceTask->Trigger();
                    sinceTrigger.restart();
                }
                return done();
            },
            timeoutMs);
    }
    int Connections() const {
        return static_cast<int>(
            form1->Memo1->toPlainText().count("Breathalyser successfully connected."));
    }

    VirtualBreathalyser* device = nullptr;
    FixedClock clock{2026, 12, 9, 18, 55, 2};
    std::atomic<int> fetches{0};
    std::atomic<int> runs{0};
    std::atomic<int> questions{0};
    // The question after the check is answered Yes when this is set.
    std::atomic<bool> yesAfterCheck{false};
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        if (yesAfterCheck && box.text().contains("Update the breathalyser now?")) {
            ++questions;
            box.button(QMessageBox::Yes)->click();
            return;
        }
        // Questions are answered No.
        if (QAbstractButton* no = box.button(QMessageBox::No)) {
            ++questions;
            no->click();
            return;
        }
        box.button(QMessageBox::Ok)->click();
    }};
};

TEST_F(UpdateWindowTest, TheButtonLeadsThroughTheBootloaderToTheCompletionAndTheDeviceBack) {
    form1->BootDelayTimerTimer();
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }));
    yesAfterCheck = true;

    form1->btnUpdate->click();

    ASSERT_TRUE(Passes(
        [&] {
            return boxes.size() >= 3 && Connections() >= 3 && form1->btnUpdate->isEnabled() &&
                   runs == 1;
        },
        30000))
        << form1->Memo1->toPlainText().toStdString();
    EXPECT_EQ(fetches, 2);  // at the start, and again for the button
    EXPECT_TRUE(
        boxes[0].endsWith("Update the breathalyser now? So far it has only been asked "
                          "for its firmware information."));
    EXPECT_EQ(boxes[1],
              "Please disconnect the USB cable, then reconnect the USB cable and click the OK "
              "button.");
    // The run ended without a reset: the device is told to be restarted.
    EXPECT_TRUE(
        boxes[2].startsWith("Firmware Successfully Updated!\nThe breathalyser waits in its "
                            "update mode."))
        << boxes[2].toStdString();
    const QString log = form1->Memo1->toPlainText();
    EXPECT_TRUE(log.contains("The Firmware Update Version:2.03.000"));
    EXPECT_TRUE(log.contains("Congratulations - update complete!"));
    EXPECT_TRUE(log.contains("Finished time:09/12/2026-18:55:02"));
    EXPECT_TRUE(form1->btnDownload->isEnabled());
}

TEST_F(UpdateWindowTest, AClickWithTheDeviceUpToDateShowsWhatWasFoundInTheLatestBox) {
    device->Configure([](SimDeviceConfig& c) { c.SWVer = "203000"; });
    form1->BootDelayTimerTimer();
    ASSERT_TRUE(Passes([&] { return form1->btnUpdate->isEnabled(); }));

    form1->btnUpdate->click();

    // The conversation ends once the box has been answered.
    ASSERT_TRUE(Passes([&] { return !boxes.empty() && state.LinkMode.load() == 0; }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        boxes[0].contains("Its firmware: 2.03.000, its hardware: 1.001\n"
                          "Current firmware for KOVAN: 2.03.000 (needs hardware 1.001 or "
                          "newer)\n"
                          "The latest firmware is already installed on your breathalyzer!"))
        << boxes[0].toStdString();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(form1->btnUpdate->isEnabled());
    EXPECT_EQ(state.LinkMode.load(), 0);
}

TEST_F(UpdateWindowTest, TheButtonShowsWhatItFoundAndANoSendsNothingMoreToTheDevice) {
    form1->BootDelayTimerTimer();
    // Connected, and the device's own information (with its serial number) in
    // and acknowledged: the acknowledgement may still be on its way when the
    // information is already kept.
    const auto informationAcknowledged = [&] {
        for (const SimReceivedFrame& f : device->ReceivedFrames())
            if (f.Command == 0x81 && f.Payload == std::vector<uint8_t>{0x22}) return true;
        return false;
    };
    ASSERT_TRUE(Passes([&] {
        return form1->btnUpdate->isEnabled() && state.InfoSnapshot().ModelSN == "KV24000123" &&
               state.OperationState.load() == 0 && informationAcknowledged();
    }));
    device->ClearReceived();

    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return questions == 1 && state.LinkMode.load() == 0; }));
    EXPECT_EQ(boxes.back(),
              "Breathalyser: KOVAN, serial number KV24000123\n"
              "Its firmware: 2.01.005, its hardware: 1.001\n"
              "Current firmware for KOVAN: 2.03.000 (needs hardware 1.001 or newer)\n"
              "The current firmware is newer and suits this breathalyser.\n"
              "Update the breathalyser now? So far it has only been asked for its firmware "
              "information.");
    // Passes later the device has been sent the query and the acknowledgement
    // of its answer, nothing else.
    QElapsedTimer passes;
    passes.start();
    Passes([&] { return passes.elapsed() >= 1000; });
    const std::vector<uint8_t> queryAndAck = {0xAA, 0xFE, 0x00, 0x03, 0x6A, 0x11, 0x7E,
                                              0xAA, 0xFE, 0x00, 0x03, 0x6A, 0x22, 0x8F};
    EXPECT_EQ(device->ReceivedBytes(), queryAndAck);
    EXPECT_FALSE(device->InBootloader());
    EXPECT_TRUE(form1->Memo1->toPlainText().contains(
        "Not updated: nothing more was sent to the breathalyser."));
    EXPECT_EQ(runs, 0);

    // The next click asks the firmware server again.
    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return questions == 2 && state.LinkMode.load() == 0; }));
    EXPECT_EQ(fetches, 3);  // at the start and at each click
}

TEST_F(UpdateWindowTest, AfterANoTheUpdateModeQuestionReturnsOnlyOnceTheDeviceIsFoundAgain) {
    {
        std::lock_guard lock(state.InfoLock);
        state.DeviceInfo.Model = "Q7303 KOVAN";
        state.FirmwareModel = "Q7303 KOVAN";
    }
    device->SetBootloader(true);
    form1->BootDelayTimerTimer();
    const QString waits = "The breathalyser on SIM1 waits in its update mode";
    auto statusSaysWaiting = [&] { return form1->StatusLine->text().contains(waits); };

    ASSERT_TRUE(Passes([&] { return questions == 1 && statusSaysWaiting(); }));
    EXPECT_EQ(boxes.front(),
              "The breathalyser is in \"Update\" mode, do you wish to update the firmware?");
    // The device can be updated from the button while it waits.
    EXPECT_TRUE(form1->btnUpdate->isEnabled());

    // Many passes later the device still waits, and nothing has asked again.
    QElapsedTimer passes;
    passes.start();
    Passes([&] { return passes.elapsed() >= 2500 || questions > 1; });
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(statusSaysWaiting());
    EXPECT_EQ(runs, 0);

    // Unplugged: the port no longer opens; the search goes on as usual.
    sim.SetUnplugged("SIM1", true);
    ASSERT_TRUE(Passes([&] { return !statusSaysWaiting(); }));
    EXPECT_FALSE(form1->btnUpdate->isEnabled());
    EXPECT_EQ(questions, 1);

    // Plugged in again, still in its update mode: asked once more.
    sim.SetUnplugged("SIM1", false);
    ASSERT_TRUE(Passes([&] { return questions == 2 && statusSaysWaiting(); }));

    // The button asks again at once.
    form1->btnUpdate->click();
    ASSERT_TRUE(Passes([&] { return questions == 3; }));
    EXPECT_EQ(runs, 0);
}

}  // namespace
