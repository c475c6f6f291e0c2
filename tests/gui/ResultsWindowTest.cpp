/*
 * Drives the results window and its detail window through a fixture that installs the program's
 * files and text table, then checks what they show, paint and write. Grids are built as a download
 * leaves them, shown with ShowWith, and painted with antialiasing off, so CountPixels can sort
 * every pixel of a cell into background, text colour or anything else. The form's SaveDialog1 and
 * OpenRecordDialog callbacks stand in for the dialogs, so saving and opening run against files in
 * the data folder. The fixture's ui log of beeps, boxes and questions shows what the user was
 * told.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "platform/gui/QtUi.h"
#include "results/ui/ViewUnit.h"
#include "results/ui/WatchUnit.h"
#include "support/FixedClock.h"
#include "support/UnreadableFile.h"

namespace {

// Expected colours: white is the record cells' background, black is the text of fixed cells, and
// the other three are the text colours of rows by mark, as the colour test lists them.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);

// A grid as a download leaves it: six titled columns with the usual widths and
// one record per row; the marks are given per record.
ResultsGrid DownloadedGrid(const std::vector<std::string>& marks) {
    // Columns 2, 4 and 5 keep the grid's default width, which the bridge test expects to be 100.
    ResultsGrid grid = ResultsGrid::Empty(1, 6);
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(3, 150);
    const char* titles[] = {"Number",         "Counter",      "Measure Mode",
                            "Measure Result", "Measure Date", "Measure Time"};
    for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, titles[c]);
    for (int r = 1; r <= static_cast<int>(marks.size()); ++r) {
        grid.SetCell(0, r, std::to_string(r));
        grid.SetCell(1, r, std::to_string(100 + r));
        grid.SetCell(2, r, "Active Test");
        // Row r reads r.00 mg/l on 0r/03/2024 at 12:0r:00. These forms are well shaped for r up to
        // 9, and the 65535-row test only reads the counter, 100 + r.
        grid.SetCell(3, r, std::to_string(r) + ".00 mg/l");
        grid.SetCell(4, r, "0" + std::to_string(r) + "/03/2024");
        grid.SetCell(5, r, "12:0" + std::to_string(r) + ":00");
        grid.Marks[r] = marks[r - 1];
    }
    return grid;
}

// Sends the press, release, double-click and release that a double-click makes.
void DoubleClickAt(QWidget* widget, QPoint pos) {
    ClickAt(widget, pos);
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Splits the detail memo into lines. It needs an open detail window, so the tests assert that one
// exists first.
QStringList DetailLines(const TViewForm& form) {
    return form.DetailWindow()->OutputWindow->toPlainText().split('\n');
}

// What a region of a painted grid holds: pixels of the background, of the text
// colour, and of any other colour (the first such one is kept for the message).
struct CellPixels {
    int background = 0;
    int text = 0;
    int other = 0;
    // Set only for the first other pixel, so a failure message names one stray colour.
    QColor firstOther;
};

// Walks the rectangle with both edges inclusive and compares whole RGB values, so a pixel counts
// as text only at the exact colour; this is why PaintedGrid turns antialiasing off.
CellPixels CountPixels(const QImage& image, const QRect& rect, const QColor& background,
                       const QColor& text) {
    CellPixels counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.rgb() == background.rgb()) {
                ++counts.background;
            } else if (pixel.rgb() == text.rgb()) {
                ++counts.text;
            } else {
                // The post-increment sees 0 only on the first other pixel.
                if (counts.other++ == 0) counts.firstOther = pixel;
            }
        }
    }
    return counts;
}

std::string Describe(const CellPixels& counts) {
    return "background " + std::to_string(counts.background) + ", text " +
           std::to_string(counts.text) + ", other " + std::to_string(counts.other) +
           (counts.other ? " first " + counts.firstOther.name().toStdString() : std::string());
}

class ResultsWindowTest : public WindowFixture {
  protected:
    void SetUp() override {
        InstallFiles();
        // A missing text table stops each test here, since captions and messages come from it.
        ASSERT_TRUE(LoadTextTable(s.Texts, paths.ProgramFolder));
    }

    // Shows the form with the grid and waits until it is laid out.
    void ShowWith(TViewForm& form, ResultsGrid grid) {
        form.ShowGrid(std::move(grid));
        form.ShowResults();
        ASSERT_TRUE(PollUntil([&] { return form.isVisible() && form.StringGrid1->isVisible(); }));
        QApplication::processEvents();
    }

    // The viewport point in the middle of a record cell (grid column and row).
    static QPoint CellCentre(const TViewForm& form, int col, int row) {
        // The model leaves out the fixed title row and number column, so grid cell (col, row) is
        // model index (row - 1, col - 1). A 3-row, 6-column grid gives a 2 by 5 model.
        const QModelIndex index = form.StringGrid1->model()->index(row - 1, col - 1);
        return form.StringGrid1->visualRect(index).center();
    }

    // The grid as painted, with text drawn in whole pixels so that every text
    // pixel has exactly the text colour.
    static QImage PaintedGrid(TViewForm& form) {
        QFont font = form.font();
        // Setting the font on the form reaches the grid, and processEvents lets it repaint before
        // the grab.
        font.setStyleStrategy(QFont::NoAntialias);
        form.setFont(font);
        QApplication::processEvents();
        // RGB32 gives every pixel an opaque colour for the exact comparisons.
        return form.StringGrid1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A record cell's rectangle in the painted grid, without its grid line.
    static QRect RecordCellRect(const TViewForm& form, int col, int row) {
        const QModelIndex index = form.StringGrid1->model()->index(row - 1, col - 1);
        QRect cell = form.StringGrid1->visualRect(index);
        // visualRect is in viewport coordinates while the grab covers the whole table with its
        // headers, so the rectangle is shifted by the viewport's offset.
        cell.translate(form.StringGrid1->viewport()->mapTo(form.StringGrid1, QPoint(0, 0)));
        return cell.adjusted(0, 0, -1, -1);
    }

    std::filesystem::path ResultsFolder() {
        // Creates the data folder on first use and returns it, so saves and opens have somewhere
        // to go.
        std::filesystem::create_directories(paths.DataFolder);
        return paths.DataFolder;
    }
};

TEST_F(ResultsWindowTest, CaptionsComeFromTheViewFormMenuSectionAndTheFirstShowIsPlaced) {
    TViewForm form(s);
    EXPECT_EQ(form.windowTitle(), "Test Results");
    EXPECT_EQ(form.Button1->text(), "Open File");
    EXPECT_EQ(form.Button2->text(), "Save File");
    EXPECT_FALSE(form.isVisible());
    // Before it is first shown, the form already has its placed position and size.
    EXPECT_EQ(form.pos(), QPoint(250, 120));
    EXPECT_EQ(form.size(), QSize(600, 350));
    EXPECT_EQ(form.GroupBox1->height(), 37);
}

TEST_F(ResultsWindowTest, TheGridButtonsAndVisibilityFollowTheBridge) {
    TViewForm form(s);
    QtUi bridge("Brevalon® Data Manager");
    bridge.Attach(nullptr, &form);
    // The bridge is driven from another thread, as a download would drive it. After join, the form
    // is still checked by polling, because its changes need not be in place when the thread ends.
    std::thread dispatcher([&] {
        bridge.ClearResultsGrid();
        bridge.SetResultsButtons(false);
        bridge.SetResultsGrid(DownloadedGrid({"clred", "clgreen"}));
        bridge.ShowResultsWindow();
        bridge.SetResultsButtons(true);
    });
    dispatcher.join();
    ASSERT_TRUE(PollUntil([&] { return form.isVisible() && form.Button1->isEnabled(); }));
    EXPECT_TRUE(form.Button2->isEnabled());
    // Three grid rows: the title row and two records.
    EXPECT_EQ(form.Grid().RowCount(), 3);

    // The title row and the number column are the fixed row and column; the
    // records are the cells.
    const QAbstractItemModel* model = form.StringGrid1->model();
    // Two records and five columns remain once the fixed row and column are taken out; the number
    // column's values become the vertical header.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Counter");
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(model->index(1, 0).data().toString(), "102");
    EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsEditable);

    // Widths come from the grid: the number column 50, then 50, 100, 150, 100, 100;
    // the last one takes what is left of a wider window.
    EXPECT_EQ(form.StringGrid1->verticalHeader()->width(), 50);
    // Model column c shows grid column c + 1, so the expected widths are those of grid columns 1
    // to 5.
    const int widths[] = {50, 100, 150, 100, 100};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(form.StringGrid1->columnWidth(c), widths[c]) << c;
    // The last column gets the viewport width minus 400, the 50 + 100 + 150 + 100 of the others,
    // but never less than 100.
    EXPECT_EQ(form.StringGrid1->columnWidth(4),
              std::max(100, form.StringGrid1->viewport()->width() - 400));

    // Clearing leaves a 2 by 2 grid of empty cells, which the model shows as a single column.
    form.ClearGrid();
    EXPECT_EQ(form.Grid().RowCount(), 2);
    EXPECT_EQ(form.Grid().ColCount, 2);
    EXPECT_EQ(form.Grid().Cell(1, 0), "");
    EXPECT_EQ(model->columnCount(), 1);
    bridge.Shutdown();
}

TEST_F(ResultsWindowTest, RecordRowsAreColouredByTheirMarkAndFixedCellsAreBlackOnButtonFace) {
    TViewForm form(s);
    // The four records cover a green mark, a red mark, no mark and a mark the form does not know.
    ShowWith(form, DownloadedGrid({"clgreen", "clred", "", "clblue?"}));
    const QImage image = PaintedGrid(form);

    struct Case {
        int row;
        QColor text;
        const char* what;
    };
    const Case cases[] = {
        {1, kDarkGreen, "mark clgreen"},
        {2, kRed, "mark clred"},
        {3, kBlue, "no mark"},
        {4, kBlue, "unknown mark"},
    };
    // In all five columns, every pixel of each record cell must be white or the row's text colour,
    // and some text must be present.
    for (const Case& c : cases) {
        for (int col = 1; col <= 5; ++col) {
            const CellPixels counts =
                CountPixels(image, RecordCellRect(form, col, c.row), kWhite, c.text);
            EXPECT_GT(counts.text, 0) << c.what << ", column " << col << ": " << Describe(counts);
            EXPECT_EQ(counts.other, 0) << c.what << ", column " << col << ": " << Describe(counts);
        }
    }

    // Fixed row (titles) and fixed column (numbers): black on the button face,
    // whatever the row's mark.
    const QColor face = form.StringGrid1->palette().color(QPalette::Button);
    const QHeaderView* titles = form.StringGrid1->horizontalHeader();
    const QHeaderView* numbers = form.StringGrid1->verticalHeader();
    for (int section = 0; section < 5; ++section) {
        // A header cell is the header's place in the table plus the section's offset, less one
        // pixel each way for its line.
        const QRect cell(titles->x() + titles->sectionViewportPosition(section), titles->y(),
                         titles->sectionSize(section) - 1, titles->height() - 1);
        const CellPixels counts = CountPixels(image, cell, face, kBlack);
        EXPECT_GT(counts.text, 0) << "title " << section << ": " << Describe(counts);
        EXPECT_EQ(counts.other, 0) << "title " << section << ": " << Describe(counts);
    }
    // The four number sections, one per record, are checked the same way.
    for (int section = 0; section < 4; ++section) {
        const QRect cell(numbers->x(), numbers->y() + numbers->sectionViewportPosition(section),
                         numbers->width() - 1, numbers->sectionSize(section) - 1);
        const CellPixels counts = CountPixels(image, cell, face, kBlack);
        EXPECT_GT(counts.text, 0) << "number " << section + 1 << ": " << Describe(counts);
        EXPECT_EQ(counts.other, 0) << "number " << section + 1 << ": " << Describe(counts);
    }
    // The corner holds the title of the number column.
    const QRect corner(numbers->x(), titles->y(), numbers->width() - 1, titles->height() - 1);
    const CellPixels counts = CountPixels(image, corner, face, kBlack);
    EXPECT_GT(counts.text, 0) << "corner: " << Describe(counts);
    EXPECT_EQ(counts.other, 0) << "corner: " << Describe(counts);
}

TEST_F(ResultsWindowTest, TextIsCentredInItsCellMovedTwoPixelsRightAndClippedToTheCell) {
    TViewForm form(s);
    ResultsGrid grid = DownloadedGrid({"clred", "clred"});
    // Row 2: an empty counter beside a text far wider than its column.
    grid.SetCell(1, 2, "");
    grid.SetCell(2, 2, "A measure mode name much wider than one column of the grid");
    ShowWith(form, grid);
    const QImage image = PaintedGrid(form);

    const QRect cell = RecordCellRect(form, 3, 1);  // "1.00 mg/l" in the 150-pixel column
    // Starting left at the right edge and right at the left edge leaves left greater than right
    // when no red pixel is found, which the assert catches.
    int left = cell.right(), right = cell.left();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y).rgb() == kRed.rgb()) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LE(left, right) << "no text painted";
    // The ink's middle against the cell's middle; the glyphs' side bearings
    // allow a pixel either way.
    const double offset = (left + right + 1) / 2.0 - (cell.left() + cell.right() + 1) / 2.0;
    EXPECT_NEAR(offset, 2.0, 1.0);

    // The wide mode text is centred, so it would reach left into the empty counter cell of the
    // same row; every pixel there must be white.
    const CellPixels beside = CountPixels(image, RecordCellRect(form, 1, 2), kWhite, kRed);
    EXPECT_EQ(beside.text + beside.other, 0) << "the wide text spills over: " << Describe(beside);
}

TEST_F(ResultsWindowTest, DoubleClickOnARowListsItsValuesUnderTheirTitlesBesideThePointer) {
    TViewForm form(s);
    ShowWith(form, DownloadedGrid({"clgreen", "clred", "clgreen", "clred"}));
    QWidget* cells = form.StringGrid1->viewport();
    // The Measure Mode cell of the third record, grid row 3.
    const QPoint pointer = CellCentre(form, 2, 3);

    DoubleClickAt(cells, pointer);

    ASSERT_NE(form.DetailWindow(), nullptr);
    // The selected row is counted in grid rows, where the title row is 0; the number column is
    // left out of the listed values.
    EXPECT_EQ(form.GridSelectedRow, 3);
    EXPECT_EQ(DetailLines(form),
              QStringList({"Counter: 103", "Measure Mode: Active Test", "Measure Result: 3.00 mg/l",
                           "Measure Date: 03/03/2024", "Measure Time: 12:03:00"}));
    TWatchForm* detail = form.DetailWindow();
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->size(), QSize(184, 123));
    EXPECT_FALSE(detail->OutputWindow->isEnabled());
    // GridMouseX and GridMouseY are in the grid widget's coordinates, which include the header
    // offset, not in the viewport's.
    const QPoint gridPos = cells->mapTo(form.StringGrid1, pointer);
    EXPECT_EQ(QPoint(form.GridMouseX, form.GridMouseY), gridPos);
    // The detail window is placed at the form's position plus that point, plus 100 across and 24
    // down.
    EXPECT_EQ(detail->pos(), form.pos() + gridPos + QPoint(100, 24));
}

TEST_F(ResultsWindowTest, DoubleClickOnTheEmptyRowOfAnEmptyGridListsTheTitlesAlone) {
    TViewForm form(s);
    // The first show draws one record. The grid shown next has that row emptied, so the
    // double-click finds an all-empty record.
    ShowWith(form, DownloadedGrid({""}));
    ResultsGrid empty = DownloadedGrid({""});
    for (int c = 0; c < 6; ++c) empty.SetCell(c, 1, "");
    form.ShowGrid(empty);
    QApplication::processEvents();

    DoubleClickAt(form.StringGrid1->viewport(), CellCentre(form, 4, 1));

    ASSERT_NE(form.DetailWindow(), nullptr);
    EXPECT_EQ(DetailLines(form), QStringList({"Counter: ", "Measure Mode: ", "Measure Result: ",
                                              "Measure Date: ", "Measure Time: "}));
}

TEST_F(ResultsWindowTest, AtMostOneDetailWindowAndClickLeaveOrHideCloseIt) {
    TViewForm form(s);
    ShowWith(form, DownloadedGrid({"clgreen", "clred", "clgreen"}));
    QWidget* cells = form.StringGrid1->viewport();
    // The detail window is a child of the form, so counting children shows how many exist.
    auto detailCount = [&] { return form.findChildren<TWatchForm*>().size(); };

    DoubleClickAt(cells, CellCentre(form, 1, 1));
    // QPointer turns null when its window is deleted, so the check below tells a deleted window
    // from a hidden one.
    QPointer<TWatchForm> first = form.DetailWindow();
    ASSERT_TRUE(first);
    DoubleClickAt(cells, CellCentre(form, 1, 2));
    EXPECT_FALSE(first) << "the next double-click closes the open detail window";
    ASSERT_NE(form.DetailWindow(), nullptr);
    EXPECT_EQ(DetailLines(form).front(), "Counter: 102");
    EXPECT_EQ(detailCount(), 1);

    // The pointer leaving the grid.
    QEvent leave(QEvent::Leave);
    // A Leave event sent straight to the grid stands for the pointer leaving it.
    QApplication::sendEvent(form.StringGrid1, &leave);
    EXPECT_EQ(form.DetailWindow(), nullptr);
    EXPECT_EQ(detailCount(), 0);

    // A click in the grid, also on the fixed row.
    DoubleClickAt(cells, CellCentre(form, 1, 3));
    ASSERT_NE(form.DetailWindow(), nullptr);
    // A click on the title header closes the window too.
    ClickAt(form.StringGrid1->horizontalHeader()->viewport(), QPoint(10, 10));
    EXPECT_EQ(form.DetailWindow(), nullptr);

    // Closing the results window.
    DoubleClickAt(cells, CellCentre(form, 1, 3));
    ASSERT_NE(form.DetailWindow(), nullptr);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.DetailWindow(), nullptr);
}

TEST_F(ResultsWindowTest, SaveWritesTheGridAndOpenBringsItBackWithoutColours) {
    // The fixed clock supplies the creation date written into the file, day first.
    FixedClock clock(2024, 3, 5, 14, 7, 9);
    TViewForm form(s);
    form.SetClock(clock);
    ShowWith(form, DownloadedGrid({"clgreen", "clred", "clgreen"}));
    const std::filesystem::path chosen = ResultsFolder() / "monday";
    int dialogs = 0;
    // Each dialog callback counts its calls, so the counts show exactly one save dialog and one
    // open dialog.
    form.SaveDialog1 = [&] {
        ++dialogs;
        return chosen.string();
    };
    form.OpenRecordDialog = [&] {
        ++dialogs;
        return chosen.string() + ".csv";
    };

    form.Button2->click();

    EXPECT_EQ(dialogs, 1);
    std::ifstream in(chosen.string() + ".csv", std::ios::binary);
    ASSERT_TRUE(in) << "the name without an extension gets .csv";
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("File Creat Date:05/03/2024 14:07:09\r\n"), std::string::npos);
    // The saved records leave out the Number column; each field ends in a space and a comma, and
    // each line ends in CR LF.
    EXPECT_NE(content.find("[Start to Write Datum Records]\r\n"
                           "Counter ,Measure Mode ,Measure Result ,Measure Date ,Measure Time ,\r\n"
                           "101 ,Active Test ,1.00 mg/l ,01/03/2024 ,12:01:00 ,\r\n"),
              std::string::npos)
        << content;

    // Clearing first makes sure that what is checked next comes from the file.
    form.ClearGrid();
    form.Button1->click();

    EXPECT_EQ(dialogs, 2);
    const ResultsGrid& opened = form.Grid();
    // The reopened grid has the title row, three records and the Number column back.
    ASSERT_EQ(opened.RowCount(), 4);
    EXPECT_EQ(opened.ColCount, 6);
    EXPECT_EQ(opened.Cell(0, 0), "Number");
    EXPECT_EQ(opened.Cell(1, 0), "Counter");
    EXPECT_EQ(opened.Cell(0, 2), "2");
    EXPECT_EQ(opened.Cell(1, 2), "102");
    EXPECT_EQ(opened.Cell(5, 3), "12:03:00");
    // Model column 2 is Measure Result, grid column 3, which is back at 150 pixels.
    EXPECT_EQ(form.StringGrid1->columnWidth(2), 150);

    const QImage image = PaintedGrid(form);
    // A text file carries no marks, so every reopened row is painted in the unmarked blue.
    for (int row = 1; row <= 3; ++row) {
        const CellPixels counts = CountPixels(image, RecordCellRect(form, 1, row), kWhite, kBlue);
        EXPECT_GT(counts.text, 0) << "row " << row << ": " << Describe(counts);
        EXPECT_EQ(counts.other, 0) << "row " << row << ": " << Describe(counts);
    }
}

TEST_F(ResultsWindowTest, SavedAsAWorkbookTheGridComesBackWithItsColours) {
    FixedClock clock(2024, 3, 5, 14, 7, 9);
    TViewForm form(s);
    form.SetClock(clock);
    const ResultsGrid shown = DownloadedGrid({"clgreen", "clred", "clgreen"});
    ShowWith(form, shown);
    // The .xlsx extension is kept, and no .csv is added.
    const std::filesystem::path chosen = ResultsFolder() / "monday.xlsx";
    form.SaveDialog1 = [&] { return chosen.string(); };
    form.OpenRecordDialog = [&] { return chosen.string(); };

    form.Button2->click();
    std::ifstream in(chosen, std::ios::binary);
    std::string start(4, '\0');
    ASSERT_TRUE(in.read(start.data(), 4)) << "the workbook is written under its own name";
    // A workbook is a ZIP package, which starts with these four bytes.
    EXPECT_EQ(start, std::string("PK\x03\x04", 4));

    form.ClearGrid();
    form.Button1->click();
    const ResultsGrid& opened = form.Grid();
    ASSERT_EQ(opened.RowCount(), shown.RowCount());
    ASSERT_EQ(opened.ColCount, shown.ColCount);
    for (int row = 0; row < shown.RowCount(); ++row)
        for (int col = 0; col < shown.ColCount; ++col)
            EXPECT_EQ(opened.Cell(col, row), shown.Cell(col, row)) << row << "," << col;

    const QImage image = PaintedGrid(form);
    // The marks come back from the workbook, so the rows are green, red and green again.
    const QColor colours[] = {kDarkGreen, kRed, kDarkGreen};
    for (int row = 1; row <= 3; ++row) {
        const CellPixels counts =
            CountPixels(image, RecordCellRect(form, 1, row), kWhite, colours[row - 1]);
        EXPECT_GT(counts.text, 0) << "row " << row << ": " << Describe(counts);
        EXPECT_EQ(counts.other, 0) << "row " << row << ": " << Describe(counts);
    }
}

TEST_F(ResultsWindowTest, ARefusedFileKeepsGridAndDeviceSaysWhyAndTheNextSaveKeepsTheDevice) {
    TViewForm form(s);
    const ResultsGrid shown = DownloadedGrid({"clgreen", "clred"});
    ShowWith(form, shown);
    const auto folder = ResultsFolder();
    const std::string other = (folder / "other.csv").string();
    // This file header names another device than the one set below, so an accepted file shows up
    // as a changed serial number.
    const std::string header =
        "[Device Type]=ZET\r\n[Serial NO.]=Z-7777\r\n[Firmware Rev.]=9.99.999\r\n";
    const std::string records = "[Start to Write Datum Records]\r\nCounter ,\r\n99 ,\r\n";
    struct Case {
        const char* name;
        std::string content;  // of other.csv, which is opened unless path is given
        std::string said;     // the status line and the box ("" for no box of ours)
        bool accepted;
        std::string path = {};
    };
    std::vector<Case> cases = {
        {"no records marker", header,
         other + " is not a results file: no \"[Start to Write Datum Records]\" line within its "
                 "first 21 lines. The grid is unchanged.",
         false},
        {"a cycle without digits", header + "[Calibration cycle]=none\r\n" + records,
         other + " was not opened: its line \"[Calibration cycle]=none\" holds no number where a "
                 "date or a number belongs. The grid and the device information are unchanged.",
         false},
        {"a results file", header + records, "Results opened from " + other, true},
    };
    // The I/O error case runs only where the test support can provide a file whose read fails; a
    // link to it keeps the .csv name.
    if (HaveUnreadableFile()) {
        const auto link = folder / "eio.csv";
        std::filesystem::create_symlink(kUnreadableFile, link);
        cases.push_back({"an I/O error", "",
                         link.string() +
                             " was not opened (Input/output error). The grid and the device "
                             "information are unchanged.",
                         false, link.string()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case starts from the same device information, written under InfoLock.
            std::lock_guard lock(s.InfoLock);
            s.DeviceInfo.Model = "KOVAN";
            s.DeviceInfo.ModelSN = "K-1";
            s.DeviceInfo.SWVer = "2.01.005";
        }
        // Each case also starts again from the shown grid and an empty event log.
        form.ShowGrid(shown);
        ui.Clear();
        std::string chosen = c.path;
        // Without a given path, the case's content is written to other.csv and that file is
        // opened.
        if (chosen.empty()) {
            std::ofstream(other, std::ios::binary) << c.content;
            chosen = other;
        }
        form.OpenRecordDialog = [&] { return chosen; };
        form.Button1Click();

        EXPECT_EQ(form.SaveStatus->text().toStdString(), c.said);
        const TAlcoholInformation info = s.InfoSnapshot();
        // Accepted: the device information, the grid and the calibration label all come from the
        // file.
        if (c.accepted) {
            EXPECT_EQ(info.ModelSN, "Z-7777");
            EXPECT_EQ(form.Grid().Cell(1, 1), "99");
            EXPECT_NE(form.CalibrationLabel->text().toStdString().find("Z-7777"),
                      std::string::npos);
            continue;
        }
        // A file that cannot be read has had the file-error box; the others are
        // said in a box of their own.
        ASSERT_FALSE(ui.Of("box").empty());
        EXPECT_EQ(ui.Of("box").back(), c.path.empty() ? c.said : "File error!");
        EXPECT_EQ(info.Model, "KOVAN");
        EXPECT_EQ(info.ModelSN, "K-1");
        EXPECT_EQ(info.SWVer, "2.01.005");
        // A refusal leaves the cells and the marks exactly as shown.
        EXPECT_EQ(form.Grid().Rows, shown.Rows);
        EXPECT_EQ(form.Grid().Marks, shown.Marks);

        // The shown records are saved as the device's they came from.
        const std::string saved = (folder / "kept.csv").string();
        // Removing an earlier case's file keeps a stale save from passing the checks.
        std::filesystem::remove(saved);
        form.SaveDialog1 = [&] { return saved; };
        form.Button2Click();
        std::ifstream in(saved, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        // The header written is that of the device set before opening, not the refused file's ZET.
        EXPECT_NE(content.find("[Device Type]=KOVAN\r\n[Serial NO.]=K-1\r\n"
                               "[Firmware Rev.]=2.01.005\r\n"),
                  std::string::npos)
            << content;
        EXPECT_NE(content.find("102 ,Active Test ,2.00 mg/l ,"), std::string::npos) << content;
    }
}

TEST_F(ResultsWindowTest, SaveAsksOnlyBeforeReplacingAFileAndAFolderOfTheNameFailsAtOnce) {
    TViewForm form(s);
    ShowWith(form, DownloadedGrid({"clred"}));
    const std::filesystem::path file = ResultsFolder() / "taken.csv";
    const std::filesystem::path folder = ResultsFolder() / "folder.csv";
    { std::ofstream(file, std::ios::binary) << "old"; }
    std::filesystem::create_directory(folder);
    std::filesystem::path chosen;
    form.SaveDialog1 = [&] { return chosen.string(); };

    // The name is a folder. Yes is scripted, yet no overwrite question may be asked; one beep and
    // the file error box follow, and nothing is written into the folder.
    chosen = folder;
    ui.ScriptAnswers({Answer::Yes});
    form.Button2->click();
    EXPECT_TRUE(ui.Of("question3").empty());
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    ui.Clear();
    chosen = file;
    ui.ScriptAnswers({Answer::Yes});
    form.Button2->click();
    // Replacing the existing file asks once, with the path after the question text, and the
    // scripted Yes lets the save go ahead.
    EXPECT_EQ(ui.Of("question3"),
              std::vector<std::string>{"Whether overwrite this file?" + file.string()});
    EXPECT_TRUE(ui.Of("box").empty());
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("101 ,Active Test ,1.00 mg/l"), std::string::npos) << content;
    // The data folder holds only taken.csv and folder.csv.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ResultsFolder()),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left beside the file";
}

TEST_F(ResultsWindowTest, CancelledDialogsNeitherWriteNorChangeTheGrid) {
    TViewForm form(s);
    ShowWith(form, DownloadedGrid({"clred"}));
    // An empty name from either dialog means cancel, and no event of any kind may be recorded.
    form.SaveDialog1 = [] { return std::string(); };
    form.OpenRecordDialog = [] { return std::string(); };

    form.Button2->click();
    form.Button1->click();

    EXPECT_EQ(form.Grid().RowCount(), 2);
    EXPECT_EQ(form.Grid().Mark(1), "clred");
    EXPECT_TRUE(ui.Events().empty());
}

TEST_F(ResultsWindowTest, OpeningAMissingFileBeepsAndKeepsTheGrid) {
    TViewForm form(s);
    ShowWith(form, DownloadedGrid({"clred", "clgreen"}));
    const std::string missing = (ResultsFolder() / "nothing-here.csv").string();
    form.OpenRecordDialog = [&] { return missing; };

    form.Button1->click();

    // One beep and one file error box, with the grid's three rows and marks left as they were.
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"File error!"});
    EXPECT_EQ(form.Grid().RowCount(), 3);
    EXPECT_EQ(form.Grid().Mark(2), "clgreen");
}

TEST_F(ResultsWindowTest, AFullRecordMemoryOf65535RowsCanBeShownScrolledAndInspected) {
    TViewForm form(s);
    std::vector<std::string> marks(65535);
    // Even indices get green, odd ones red.
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = i % 2 ? "clred" : "clgreen";
    ShowWith(form, DownloadedGrid(marks));
    QTableView* grid = form.StringGrid1;
    ASSERT_EQ(grid->model()->rowCount(), 65535);

    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    // A point two pixels above the viewport's bottom edge falls in the last row, model row 65534.
    const int lastVisible = grid->rowAt(grid->viewport()->height() - 2);
    EXPECT_EQ(lastVisible, 65534);
    EXPECT_FALSE(grid->grab().isNull());

    DoubleClickAt(grid->viewport(), CellCentre(form, 1, 65535));
    ASSERT_NE(form.DetailWindow(), nullptr);
    EXPECT_EQ(form.GridSelectedRow, 65535);
    // The last record's counter is 100 + 65535.
    EXPECT_EQ(DetailLines(form).front(), "Counter: 65635");

    grid->scrollToTop();
    QApplication::processEvents();
    // Back at the top, the first model row lies under the viewport's first pixels.
    EXPECT_EQ(grid->rowAt(1), 0);
}

TEST(WatchWindow, IsASmallBorderlessWindowWithADisabledMemo) {
    TWatchForm form;
    EXPECT_EQ(form.size(), QSize(184, 123));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.windowTitle(), "Brevalon Zet&Kovan");
    EXPECT_FALSE(form.OutputWindow->isEnabled());
}

}  // namespace
