// The windows explain themselves and work from the keyboard: the status line
// of the main window for every state and port-open cause, the ways from the
// main window to the results, boxes over the window the user works in, the
// settings pages following the tree from the keyboard, Esc, Enter, Ctrl+C,
// Ctrl+S and Ctrl+O, and names for the picture buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "app/ui/MainUnit.h"
#include "app/ui/StatusLine.h"
#include "config/ui/SetupUnit.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "platform/gui/QtUi.h"
#include "platform/gui/WindowPlacement.h"
#include "results/ui/ResultsGridModel.h"
#include "results/ui/ViewUnit.h"
#include "results/ui/WatchUnit.h"

namespace {

// A key typed into widget, as the keyboard would: shortcuts first, then the widget.
void Type(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Both events go through sendEvent, so the key's direct effects have happened by the time Type
    // returns and the tests can check at once, without polling.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// Window shortcuts act only in the active window, and activation can lag behind activateWindow, so
// it is awaited for up to 3 s; false means the window never became active.
bool Activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    return PollUntil([&] { return QApplication::activeWindow() == window; }, 3000);
}

// A title row and three records, with SetCell taking the column first; row 2 is the one that
// differs (102, Passive Test, 2.00 mg/l), so the Enter test can tell it apart.
ResultsGrid ThreeRows() {
    ResultsGrid grid = ResultsGrid::Empty(1, 4);
    const char* titles[] = {"Number", "Counter", "Measure Mode", "Measure Result"};
    for (int c = 0; c < 4; ++c) grid.SetCell(c, 0, titles[c]);
    for (int r = 1; r <= 3; ++r) {
        grid.SetCell(0, r, std::to_string(r));
        grid.SetCell(1, r, std::to_string(100 + r));
        grid.SetCell(2, r, r == 2 ? "Passive Test" : "Active Test");
        grid.SetCell(3, r, std::to_string(r) + ".00 mg/l");
    }
    return grid;
}

// Group and holder default to empty for faults that name neither.
PortOpenCause Cause(const char* port, PortFault fault, const char* group = "",
                    const char* holder = "") {
    PortOpenCause c;
    c.Port = port;
    c.Fault = fault;
    c.Group = group;
    c.Holder = holder;
    return c;
}

class MainWindowStatus : public WindowFixture {
  protected:
    MainWindowStatus() { InstallFiles(); }
};

TEST_F(MainWindowStatus, TheStatusLineSaysWhereTheLinkStandsAndWhatBlocksEachPort) {
    // The bridge carries link statuses to the form; no results window is attached here.
    QtUi bridge("Test");
    TForm1 form(s, ports, paths);
    bridge.Attach(&form, nullptr);
    form.StopSearch();

    struct Case {
        const char* what;
        LinkStatus status;
        std::string shown;
    };
    // Each case copies an earlier one and changes a field: lost starts from searching, so it keeps
    // the 2 passes, and its text ends with the searching text and its (2 s).
    LinkStatus searching;
    searching.State = LinkState::Searching;
    searching.Ports = {"/dev/ttyACM0"};
    searching.Passes = 2;
    LinkStatus refused = searching;
    refused.Passes = 6;
    refused.Causes = {Cause("/dev/ttyACM0", PortFault::NoPermission, "dialout")};
    LinkStatus grabbed = refused;
    grabbed.Causes = {Cause("/dev/ttyACM0", PortFault::InUse, "", "ModemManager")};
    LinkStatus missing = refused;
    missing.Causes = {Cause("/dev/ttyUSB0", PortFault::Missing)};
    LinkStatus connected;
    connected.State = LinkState::Connected;
    connected.Port = "/dev/ttyACM0";
    connected.Model = "KOVAN";
    LinkStatus lost = searching;
    lost.LostPort = "/dev/ttyACM0";
    lost.LostReceived = 12;
    lost.LostTotal = 50;
    const std::vector<Case> cases = {
        {"searching", searching, "Searching for the breathalyser on /dev/ttyACM0… (2 s)"},
        {"permission", refused,
         "No breathalyser found yet. /dev/ttyACM0: permission denied. Add your user to the group "
         "dialout (sudo usermod -aG dialout $USER), then log out and in again."},
        {"in use", grabbed,
         "No breathalyser found yet. /dev/ttyACM0: in use, probably by ModemManager, which takes "
         "new USB serial ports for a while. Wait, or stop it (sudo systemctl stop ModemManager)."},
        {"missing", missing, "No breathalyser found yet. /dev/ttyUSB0: not found (unplugged?)."},
        {"connected", connected, "Connected: KOVAN on /dev/ttyACM0"},
        {"lost", lost,
         "Lost the breathalyser on /dev/ttyACM0: download cut off, 12 of 50 records received. "
         "Searching for the breathalyser on /dev/ttyACM0… (2 s)"},
    };
    for (const auto& c : cases) {
        bridge.SetLinkStatus(c.status);
        // The text is awaited rather than read at once, and a failure prints both the case and
        // what the line showed.
        ASSERT_TRUE(PollUntil([&] { return form.StatusLine->text().toStdString() == c.shown; }))
            << c.what << ": " << form.StatusLine->text().toStdString();
        // The search's stepping never looks like a download: the bar is drawn
        // empty while searching, and normally otherwise.
        EXPECT_EQ(form.ProgressBar1->styleSheet().isEmpty(), c.status.State != LinkState::Searching)
            << c.what;
    }
    bridge.Shutdown();
}

TEST_F(MainWindowStatus, PictureButtonsHaveNamesAndTheResultsAreReachable) {
    TForm1 form(s, ports, paths);
    form.StopSearch();
    for (QWidget* picture :
         std::initializer_list<QWidget*>{form.SpeedButton1, form.SpeedButton2, form.Image1}) {
        EXPECT_FALSE(picture->accessibleName().isEmpty()) << picture->objectName().toStdString();
        EXPECT_FALSE(picture->toolTip().isEmpty()) << picture->objectName().toStdString();
    }
    // Counters stand in for showing and opening results, so both clicks and keys can be counted.
    int shown = 0, opened = 0;
    form.SetResultsActions([&] { ++shown; }, [&] { ++opened; });
    // Reachable before any device is connected.
    EXPECT_TRUE(form.btnResults->isEnabled());
    EXPECT_TRUE(form.btnOpenResults->isEnabled());
    form.btnResults->click();
    form.btnOpenResults->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(opened, 1);
    // Ctrl+O needs the window active; its press raises the open count from 1 to 2.
    ASSERT_TRUE(Activate(&form));
    Type(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 2);
}

class ResultsKeys : public WindowFixture {
  protected:
    // form is a member, so it is built from the base fixture's s before this body runs; the files
    // are installed after it.
    ResultsKeys() {
        InstallFiles();
        form.ShowGrid(ThreeRows());
    }
    TViewForm form{s};
};

TEST_F(ResultsKeys, EnterOpensTheDetailsOfTheCurrentRowAndEscClosesThemThenTheWindow) {
    ASSERT_TRUE(Activate(&form));
    form.StringGrid1->setFocus();
    // Model row 1 is the second record, because the grid's title row is not a model row: Enter
    // must show counter 102.
    form.StringGrid1->setCurrentIndex(form.StringGrid1->model()->index(1, 0));

    Type(form.StringGrid1, Qt::Key_Return);

    ASSERT_NE(form.DetailWindow(), nullptr);
    EXPECT_EQ(form.DetailWindow()->OutputWindow->toPlainText().toStdString(),
              "Counter: 102\nMeasure Mode: Passive Test\nMeasure Result: 2.00 mg/l");
    // The pop-up stays clear of the Save button.
    const QRect save(form.Button2->mapToGlobal(QPoint(0, 0)), form.Button2->size());
    EXPECT_FALSE(form.DetailWindow()->frameGeometry().intersects(save));

    // The first Esc only closes the details; the window goes on the second.
    Type(form.StringGrid1, Qt::Key_Escape);
    EXPECT_EQ(form.DetailWindow(), nullptr);
    EXPECT_TRUE(form.isVisible());
    Type(form.StringGrid1, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ResultsKeys, CtrlCCopiesTheSelectedBlockAsTabSeparatedText) {
    ASSERT_TRUE(Activate(&form));
    auto* model = form.StringGrid1->model();
    form.StringGrid1->setFocus();
    form.StringGrid1->setCurrentIndex(model->index(0, 0));
    // Rows 0 and 1, columns 0 to 2: model column 0 is the counter, so the copy reads 101 and 102
    // with their mode and result, each line ended by a newline.
    form.StringGrid1->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(1, 2)), QItemSelectionModel::Select);

    Type(form.StringGrid1, Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "101\tActive Test\t1.00 mg/l\n102\tPassive Test\t2.00 mg/l\n");
}

TEST_F(ResultsKeys, CtrlSAndCtrlOSaveAndOpen) {
    int saves = 0, opens = 0;
    // The dialogs are replaced by counting lambdas, so no real file dialog opens.
    form.SaveDialog1 = [&] {
        ++saves;
        return std::string();
    };
    form.OpenRecordDialog = [&] {
        ++opens;
        return std::string();
    };
    ASSERT_TRUE(Activate(&form));
    Type(form.StringGrid1, Qt::Key_S, Qt::ControlModifier);
    Type(form.StringGrid1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(opens, 1);
    // Not while a download holds the buttons.
    form.EnableResultsButtons(false);
    Type(form.StringGrid1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

TEST_F(ResultsKeys, ASaveSaysWhereItWroteAndAFileThatIsNoResultsFileSaysSoHere) {
    const auto folder = paths.DataFolder;
    std::filesystem::create_directories(folder);
    // Given without an extension, the name is saved with .csv added, and the status and the log
    // both say so.
    const std::string saved = (folder / "kept").string();
    form.SaveDialog1 = [&] { return saved; };
    form.Button2Click();
    EXPECT_EQ(form.SaveStatus->text().toStdString(), "Results saved to " + saved + ".csv");
    EXPECT_EQ(ui.Log().back(), "Results saved to " + saved + ".csv");
    // The next dialog starts in that folder.
    EXPECT_EQ(form.DialogFolder(), folder.string());

    const std::string other = (folder / "notes.txt").string();
    { std::ofstream(other) << "shopping list\n"; }
    form.OpenRecordDialog = [&] { return other; };
    form.Button1Click();
    const std::string expected = other +
                                 " is not a results file: no \"[Start to Write Datum Records]\" "
                                 "line within its first 21 lines. The grid is unchanged.";
    EXPECT_EQ(form.SaveStatus->text().toStdString(), expected);
    EXPECT_EQ(ui.Of("box").back(), expected);
    // Cell takes the column first: column 1 of row 2 is that row's counter, still 102.
    EXPECT_EQ(form.Grid().Cell(1, 2), "102");  // the grid is as it was

    form.OpenRecordDialog = [&] { return saved + ".csv"; };
    form.Button1Click();
    EXPECT_EQ(form.SaveStatus->text().toStdString(), "Results opened from " + saved + ".csv");

    // The text is where it can be read: no button of the bar lies over it.
    form.show();
    // A narrow and a wide window; at each the status must stay wider than 100 px and clear of
    // every push button in the bar.
    for (const int width : {600, 1000}) {
        form.resize(width, 400);
        QApplication::processEvents();
        const QRect status = form.SaveStatus->geometry();
        EXPECT_GT(status.width(), 100) << width;
        for (const QPushButton* button : form.GroupBox1->findChildren<QPushButton*>())
            EXPECT_FALSE(button->geometry().intersects(status))
                << button->objectName().toStdString() << " at width " << width;
    }
}

TEST_F(ResultsKeys, TheColumnsFillAWiderWindow) {
    form.show();
    // Wider then narrower, so the columns must also shrink; the poll waits for the viewport to
    // follow the resize before the widths are summed.
    for (const int width : {760, 640}) {
        form.resize(width, 400);
        ASSERT_TRUE(PollUntil([&] { return form.StringGrid1->viewport()->width() > width - 150; }));
        int total = 0;
        for (int c = 0; c < 3; ++c) total += form.StringGrid1->columnWidth(c);
        // The three view columns add up exactly to the viewport; with the first two at 100 each, a
        // viewport of w leaves w − 200 for the last.
        EXPECT_EQ(total, form.StringGrid1->viewport()->width()) << width;
        // The first columns keep their widths; the last takes the rest.
        EXPECT_EQ(form.StringGrid1->columnWidth(0), 100);
        EXPECT_EQ(form.StringGrid1->columnWidth(1), 100);
    }
}

class SettingsKeys : public WindowFixture {
  protected:
    SettingsKeys() { InstallFiles(); }
};

TEST_F(SettingsKeys, ThePageFollowsTheTreeFromTheKeyboardAndTabStaysOnIt) {
    TForm2 form(s, ports);
    ASSERT_TRUE(Activate(&form));
    form.TreeView1->setFocus();
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(0));
    EXPECT_EQ(form.VisiblePage(), 0);

    // Down moves the current item to the second entry, and the shown page follows without Enter.
    Type(form.TreeView1, Qt::Key_Down);
    EXPECT_EQ(form.TreeView1->currentItem(), form.TreeView1->topLevelItem(1));
    EXPECT_EQ(form.VisiblePage(), 1);
    EXPECT_FALSE(form.Page1_DefaultSetup->isVisible());

    // Tab goes round the window without ever landing on a hidden page.
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
        EXPECT_FALSE(form.Page1_DefaultSetup->isAncestorOf(focus));
        EXPECT_FALSE(form.Page3_Help->isAncestorOf(focus));
        Type(focus, Qt::Key_Tab);
    }
}

TEST_F(SettingsKeys, TabOnTheFirstPageSkipsThePagesBelowIt) {
    TForm2 form(s, ports);
    ASSERT_TRUE(Activate(&form));
    form.TreeView1->setFocus();
    // With the first page shown, none of 30 Tab stops may reach the second or third page.
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_FALSE(form.Page2_UpdateCode->isAncestorOf(focus))
            << focus->objectName().toStdString();
        EXPECT_FALSE(form.Page3_Help->isAncestorOf(focus)) << focus->objectName().toStdString();
        Type(focus, Qt::Key_Tab);
    }
}

TEST_F(SettingsKeys, EscClosesTheSettings) {
    TForm2 form(s, ports);
    ASSERT_TRUE(Activate(&form));
    // Esc typed into the tree hides the whole settings window.
    Type(form.TreeView1, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ResultsKeys, TheOverwriteQuestionShowsOverTheResultsWindow) {
    QtUi bridge("Test");
    TForm1 main(s, ports, paths);
    main.StopSearch();
    bridge.Attach(&main, &form);
    // This results window uses a state built on the bridge, which is attached to main and form;
    // the question must still be owned by this window.
    SharedState bridged{bridge, comm};
    bridged.Texts = s.Texts;
    TViewForm results(bridged);
    results.ShowGrid(ThreeRows());
    const auto file = paths.DataFolder / "exists.csv";
    std::filesystem::create_directories(paths.DataFolder);
    { std::ofstream(file) << "old"; }
    results.SaveDialog1 = [&] { return file.string(); };
    main.show();
    ASSERT_TRUE(Activate(&results));

    QWidget* owner = nullptr;
    BoxAnswerer answer([&](QMessageBox& box) {
        // The owner is the window of the box's parent, or null for a box without a parent.
        owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
        // Answering No closes the box, and Count then shows exactly one question was asked.
        box.button(QMessageBox::No)->click();
    });
    results.Button2Click();
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(owner, &results);
    bridge.Shutdown();
}

}  // namespace

namespace {

// On the screen to the left, -100 + 752 = 652 passes its right edge at 0, so x becomes 0 − 752 =
// −752, while y fits (50 + 489 = 539 within 800) and stays at 50.
TEST(WindowPlacement, AWindowKeepsItsPlaceWhenItFitsAndIsPulledBackWhenItDoesNot) {
    // 1280 x 800 at 150 %: 853 x 533 to place in, less a task bar.
    const QRect area(0, 0, 853, 503);
    const QSize frame(752, 489);  // the main window with its title bar
    EXPECT_EQ(PlaceInside(QRect(0, 0, 1920, 1040), frame, QPoint(200, 100)), QPoint(200, 100));
    // The frame moves just enough to fit: 200 + 752 = 952 passes 853, so x becomes 853 − 752 =
    // 101; 100 + 489 = 589 passes 503, so y becomes 503 − 489 = 14.
    EXPECT_EQ(PlaceInside(area, frame, QPoint(200, 100)), QPoint(101, 14));
    // Larger than the screen: the top-left corner (and the title bar) stay on it.
    EXPECT_EQ(PlaceInside(area, QSize(900, 600), QPoint(200, 100)), QPoint(0, 0));
    // A second screen to the left of the first.
    EXPECT_EQ(PlaceInside(QRect(-1280, 0, 1280, 800), frame, QPoint(-100, 50)), QPoint(-752, 50));
}

}  // namespace
