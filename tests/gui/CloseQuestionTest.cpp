// Closing the main window while records are still arriving: the user is asked
// first, and No keeps the window and the download.

#include <gtest/gtest.h>

#include "gui/SimWindowFixture.h"
#include "sim/SimRecords.h"

namespace {

class CloseDuringDownload : public SimWindowFixture {
  protected:
    CloseDuringDownload() {
        InstallFiles();
        SimDeviceConfig device;
        device.Records = GenerateRecords(3, 1000);
        sim.AddDevice("SIM1", device);
        sim.SetPaced(true);  // at the wire's pace: the download takes seconds
        ports.names = {"SIM1"};
        OpenWindows();
    }
    ~CloseDuringDownload() override { CloseWindows(); }

    std::vector<QString> questions;
    QMessageBox::StandardButton answer = QMessageBox::No;
    BoxAnswerer answerer{[this](QMessageBox& box) {
        if (box.button(QMessageBox::Yes)) {
            questions.push_back(box.text());
            box.button(answer)->click();
        } else {
            boxes.push_back(box.text());
            box.reject();
        }
    }};
};

TEST_F(CloseDuringDownload, AsksFirstAndNoKeepsTheWindowAndTheDownload) {
    ASSERT_TRUE(Connect());
    form1->show();
    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return state.ProgressCount.load() > 0; }, 20000));
    ASSERT_EQ(state.OperationState.load(), 2);

    EXPECT_FALSE(form1->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "A download is in progress; the records received so far will be lost. Close "
              "anyway?");
    EXPECT_TRUE(form1->isVisible());

    ASSERT_TRUE(PollUntil([&] { return viewForm->isVisible(); }, 60000));
    EXPECT_EQ(viewForm->Grid().RowCount(), 1001);  // title row and every record
    // Nothing is arriving any more: the window closes without a question.
    EXPECT_TRUE(form1->close());
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(CloseDuringDownload, YesClosesTheWindow) {
    ASSERT_TRUE(Connect());
    form1->show();
    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return state.ProgressCount.load() > 0; }, 20000));

    answer = QMessageBox::Yes;
    EXPECT_TRUE(form1->close());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(form1->isVisible());
}

}  // namespace
