// The demo's firmware update: the demo device runs older firmware than the demo
// firmware list offers; "Check for Updates and Install" shows the instructions,
// the virtual device follows them once they are answered, and the run brings it
// to the new version, all inside the demo's own firmware store.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "gui/SimWindowFixture.h"
#include "platform/DemoFirmware.h"
#include "platform/QtWebAccess.h"
#include "sim/DemoDevice.h"

namespace {

namespace fs = std::filesystem;

class DemoUpdateTest : public SimWindowFixture {
  protected:
    DemoUpdateTest() {
        for (const char* name : {"languages.ini", "model.ini"})
            fs::copy_file(fs::path(BREV_SOURCE_DIR) / "settings" / name,
                          paths.ProgramFolder / "settings" / name);
        device = &AddDemoDevice(sim);
        state.Firmware = PrepareDemoFirmware({BREV_BIN_DIR, paths.DataFolder});
        state.web = &web;
        ports.names = {kDemoPortName};
        OpenWindows();
    }
    ~DemoUpdateTest() override {
        CloseWindows();
        state.web = nullptr;
        std::error_code ignored;
        fs::remove_all(state.Firmware.Store, ignored);
    }

    VirtualBreathalyser* device = nullptr;
    QtWebAccess web{[] {
        QtWebAccess::Options o;
        o.AskSystemForConnection = false;
        return o;
    }()};
    bool bootloaderWhenInstructed = true;
    std::vector<QString> checks;  // the questions after the check, answered Yes
    int progressSeen = 0;
    BoxAnswerer answerer{[this](QMessageBox& box) {
        // The question after the check: Yes.
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
            checks.push_back(box.text());
            yes->click();
            return;
        }
        boxes.push_back(box.text());
        // The device is still in its normal mode while the user reads the
        // instructions; it changes once they are answered.
        if (boxes.size() == 1) bootloaderWhenInstructed = device->InBootloader();
        box.button(QMessageBox::Ok)->click();
    }};
};

TEST_F(DemoUpdateTest, TheInstructionsLeadToARunThatUpdatesTheDemoDevice) {
    form1->BootDelayTimerTimer();  // the search, and the demo firmware download
    ASSERT_TRUE(PollUntil([&] { return form1->btnUpdate->isEnabled(); }, 20000));

    form1->btnUpdate->click();

    ASSERT_TRUE(PollUntil(
        [&] {
            const int bar = form1->ProgressBar1->value();
            if (Log().contains("Start to write code...") && bar > 0 && bar < 100) ++progressSeen;
            return boxes.size() >= 2 && form1->btnUpdate->isEnabled();
        },
        60000))
        << Log().toStdString();
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].startsWith("Breathalyser: KOVAN, serial number "));
    EXPECT_TRUE(checks[0].contains("\nCurrent firmware for KOVAN: 2.01.006 (needs hardware "));
    EXPECT_TRUE(boxes[0].startsWith("Great News! There is a newer version of Firmware available."));
    EXPECT_TRUE(boxes[0].contains("\n1. Disconnect the breathalyser from the PC;\n"));
    EXPECT_FALSE(bootloaderWhenInstructed);
    EXPECT_TRUE(boxes[1].startsWith("Firmware Successfully Updated!"));
    EXPECT_GT(progressSeen, 0);  // the write step showed its progress
    const QString log = Log();
    EXPECT_TRUE(log.contains("The Firmware Update Version:2.01.006"));
    EXPECT_TRUE(log.contains("Successful verify all code!"));
    EXPECT_EQ(device->Config().SWVer, "201006");
    EXPECT_FALSE(device->InBootloader());

    // The demo's firmware never reaches the user's store.
    EXPECT_NE(state.Firmware.Store, paths.DataFolder);
    for (const char* name : {"SUGdefaultscf_KOVAN.txt", "RAZEncryptioninformation_KOVAN"})
        EXPECT_FALSE(fs::exists(paths.DataFolder / name)) << name;
}

}  // namespace
