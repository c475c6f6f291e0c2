// What the results window shows can be trusted: no results file is opened while
// the device is still sending, a download cut off keeps what arrived and says
// so, and nothing of an earlier file, download or empty window lingers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ui/MainUnit.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "results/ui/ResultsChartPanel.h"
#include "results/ui/ViewUnit.h"

namespace {

void Type(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

bool Activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    return PollUntil([&] { return QApplication::activeWindow() == window; }, 3000);
}

// A downloaded grid of count records.
ResultsGrid Records(int count) {
    ResultsGrid grid = ResultsGrid::Empty(1, 4);
    const char* titles[] = {"Number", "Counter", "Measure Mode", "Measure Result"};
    for (int c = 0; c < 4; ++c) grid.SetCell(c, 0, titles[c]);
    for (int r = 1; r <= count; ++r) {
        grid.SetCell(0, r, std::to_string(r));
        grid.SetCell(1, r, std::to_string(100 + r));
        grid.SetCell(2, r, "Active Test");
        grid.SetCell(3, r, "0.00 mg/l");
    }
    return grid;
}

class ResultsTrust : public WindowFixture {
  protected:
    ResultsTrust() {
        InstallFiles();
        form1 = std::make_unique<TForm1>(s, ports, paths);
        form1->StopSearch();
        view = std::make_unique<TViewForm>(s);
        // As the program joins them: the main window's way to a file runs
        // through the results window's Open.
        TViewForm* results = view.get();
        form1->SetResultsActions([results] { results->ShowResults(); },
                                 [results] {
                                     results->ShowResults();
                                     results->Button1Click();
                                 });
        view->OpenRecordDialog = [this] {
            ++dialogs;
            return std::string();
        };
    }

    int Busy() const {
        int count = 0;
        for (const auto& line : ui.Log()) count += line == "System is busy!";
        return count;
    }

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TViewForm> view;
    int dialogs = 0;  // open dialogs shown
};

struct BusyState {
    const char* name;
    uint8_t operation;
    uint8_t linkMode;
    bool resultsButtonsOff;  // as a download leaves them
};

class OpeningWhileBusy : public ResultsTrust, public ::testing::WithParamInterface<BusyState> {};

TEST_P(OpeningWhileBusy, EveryWayToOpenAFileSaysTheSystemIsBusy) {
    s.OperationState = GetParam().operation;
    s.LinkMode = GetParam().linkMode;
    if (GetParam().resultsButtonsOff) view->EnableResultsButtons(false);

    form1->btnOpenResults->click();
    ASSERT_TRUE(Activate(form1.get()));
    Type(form1.get(), Qt::Key_O, Qt::ControlModifier);
    view->Button1->click();  // does nothing while it is off
    view->Button1Click();
    ASSERT_TRUE(Activate(view.get()));
    Type(view->StringGrid1, Qt::Key_O, Qt::ControlModifier);

    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Busy(), GetParam().resultsButtonsOff ? 4 : 5);
    EXPECT_FALSE(view->SaveStatus->text().contains("opened"));

    // Once the device is free, each way opens the dialog again.
    s.OperationState = 0;
    s.LinkMode = 0;
    view->EnableResultsButtons(true);
    form1->btnOpenResults->click();
    ASSERT_TRUE(Activate(form1.get()));
    Type(form1.get(), Qt::Key_O, Qt::ControlModifier);
    view->Button1->click();
    ASSERT_TRUE(Activate(view.get()));
    Type(view->StringGrid1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 4);
}

INSTANTIATE_TEST_SUITE_P(States, OpeningWhileBusy,
                         ::testing::Values(BusyState{"Downloading", 2, 0, true},
                                           BusyState{"AskingForTheFirmware", 0xFF, 1, false},
                                           BusyState{"ProgrammingTheFirmware", 0, 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultsTrust, ADownloadCutOffIsShownAsIncompleteWithItsButtonsAndCanBeSaved) {
    view->EnableResultsButtons(false);  // as the download's start leaves them
    ResultsGrid grid = Records(3);
    grid.CutOffReceived = 1875;
    grid.CutOffTotal = 3000;
    view->ShowGrid(grid);
    view->EnableResultsButtons(true);

    EXPECT_EQ(view->SaveStatus->text().toStdString(),
              "Incomplete download: 1,875 of 3,000 records. The breathalyser stopped answering; "
              "what arrived can be saved.");
    EXPECT_TRUE(view->Button1->isEnabled());
    EXPECT_TRUE(view->Button2->isEnabled());
    EXPECT_TRUE(view->ButtonReport->isEnabled());

    std::filesystem::create_directories(paths.DataFolder);
    const std::string saved = (paths.DataFolder / "partial").string();
    view->SaveDialog1 = [&] { return saved; };
    view->Button2Click();
    std::ifstream in(saved + ".csv", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("103 ,Active Test ,0.00 mg/l ,\r\n"), std::string::npos) << content;
}

TEST_F(ResultsTrust, AFileOpenedOnceTheDeviceIsFreeGivesBackTheButtonsADownloadLeftOff) {
    std::filesystem::create_directories(paths.DataFolder);
    const std::string file = (paths.DataFolder / "kept").string();
    view->ShowGrid(Records(2));
    view->SaveDialog1 = [&] { return file; };
    view->Button2Click();
    // A download that ended without results (another model, or refused) left
    // the buttons off; the device is free again.
    view->EnableResultsButtons(false);
    view->OpenRecordDialog = [&] { return file + ".csv"; };

    form1->btnOpenResults->click();

    ASSERT_TRUE(view->SaveStatus->text().startsWith("Results opened from"));
    EXPECT_EQ(view->Grid().RowCount(), 3);
    EXPECT_TRUE(view->Button1->isEnabled());
    EXPECT_TRUE(view->Button2->isEnabled());
    EXPECT_TRUE(view->ButtonReport->isEnabled());
}

TEST_F(ResultsTrust, ANewDownloadReplacesWhatTheStatusSaidAboutAnOpenedFile) {
    view->ShowGrid(Records(2));
    std::filesystem::create_directories(paths.DataFolder);
    const std::string file = (paths.DataFolder / "earlier").string();
    view->SaveDialog1 = [&] { return file; };
    view->Button2Click();
    view->OpenRecordDialog = [&] { return file + ".csv"; };
    view->Button1Click();
    ASSERT_TRUE(view->SaveStatus->text().startsWith("Results opened from"));

    view->ClearGrid();  // a download starts
    EXPECT_EQ(view->SaveStatus->text(), "");
    view->ShowGrid(Records(3));  // and ends
    EXPECT_EQ(view->SaveStatus->text(), "");
}

TEST_F(ResultsTrust, AnEmptyResultsWindowOffersNeitherSaveNorReportAndItsChartNoEpochDate) {
    int reports = 0;
    view->ReportDialog = [&] {
        ++reports;
        return std::string();
    };
    EXPECT_TRUE(view->Button1->isEnabled());
    EXPECT_FALSE(view->Button2->isEnabled());
    EXPECT_FALSE(view->ButtonReport->isEnabled());
    view->ButtonReportClick();
    EXPECT_EQ(reports, 0);
    // No test to place: no time axis at all, so no date of 1970 on it.
    EXPECT_EQ(view->ChartPanel->PointCount(), 0);
    EXPECT_TRUE(view->ChartPanel->TimeLabels().isEmpty());

    // A download of records turns them on; the grid cleared for the next one,
    // or opened from a file of titles alone, turns them off again.
    view->ShowGrid(Records(2));
    view->EnableResultsButtons(true);
    EXPECT_TRUE(view->Button2->isEnabled());
    EXPECT_TRUE(view->ButtonReport->isEnabled());
    view->ClearGrid();
    EXPECT_FALSE(view->Button2->isEnabled());
    EXPECT_FALSE(view->ButtonReport->isEnabled());

    std::filesystem::create_directories(paths.DataFolder);
    const auto titlesOnly = paths.DataFolder / "titles.csv";
    std::ofstream(titlesOnly, std::ios::binary)
        << "[Start to Write Datum Records]\r\nCounter ,Measure Mode ,\r\n";
    view->OpenRecordDialog = [&] { return titlesOnly.string(); };
    view->Button1Click();
    ASSERT_TRUE(view->SaveStatus->text().startsWith("Results opened from"));
    EXPECT_FALSE(view->Button2->isEnabled());
    EXPECT_FALSE(view->ButtonReport->isEnabled());
}

}  // namespace
