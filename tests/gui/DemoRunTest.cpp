// The windows, the bridge and the device machinery together, with a virtual
// breathalyser on the only candidate port: what the demo mode runs.

#include <gtest/gtest.h>

#include "gui/SimWindowFixture.h"
#include "sim/SimRecords.h"

namespace {

class DemoRunTest : public SimWindowFixture {
  protected:
    DemoRunTest() {
        InstallFiles();
        SimDeviceConfig device;
        device.Records = GenerateRecords(7, 12);
        sim.AddDevice("SIM1", device);
        ports.names = {"SIM1"};
        OpenWindows();
    }
    ~DemoRunTest() override { CloseWindows(); }

    // A box would stop the run; it is noted and closed instead.
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};
};

TEST_F(DemoRunTest, TheSearchConnectsTheVirtualBreathalyserAndTheDownloadFillsTheResults) {
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(form1->btnUpdate->isEnabled());

    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return viewForm->isVisible(); }, 10000));
    EXPECT_EQ(viewForm->Grid().RowCount(), 13);  // title row and one row per record
    EXPECT_TRUE(viewForm->Button1->isEnabled());
    EXPECT_TRUE(viewForm->Button2->isEnabled());
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

}  // namespace
