#pragma once
// The results window: the grid of downloaded (or opened) test results, its Open
// and Save buttons, and the detail pop-up that a double-click on a row opens.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "platform/SystemClock.h"
#include "platform/gui/UiTarget.h"

class QAbstractButton;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class TResultsChartPanel;
class QTableView;
class ResultsGridModel;
class TWatchForm;

class TViewForm : public QWidget, public ResultsWindowTarget {
    Q_OBJECT
  public:
    // Builds the window, applies its texts and places it for its first show at
    // (250, 120), 600 x 350. It stays hidden until a download has ended.
    TViewForm(SharedState& s, QWidget* parent = nullptr);
    ~TViewForm() override;

    const ResultsGrid& Grid() const;

    // The clock that stamps saved files (the computer's clock unless replaced).
    void SetClock(Clock& clock) { clock_ = &clock; }

    // The file dialogs of Open and Save: the chosen file name (UTF-8), or "" when
    // the user cancels. Replaceable, e.g. by a test that names the file itself.
    std::function<std::string()> OpenRecordDialog;
    std::function<std::string()> SaveDialog1;
    // The file dialog of the report: the PDF's name, or "" when cancelled.
    std::function<std::string()> ReportDialog;

    // The folder the dialogs start in: the last one used, at first the user's
    // documents folder. The name they offer holds the date and time.
    std::string DialogFolder() const;
    std::string OfferedFileName() const;

    // The selected cells as tab-separated text (titles not included), and the
    // same put on the clipboard (Ctrl+C).
    std::string SelectedCellsText() const;
    void CopySelectedCells();

    // The open detail window, or nullptr.
    TWatchForm* DetailWindow() const { return detail_.get(); }

    // ResultsWindowTarget: the Ui effects, on the GUI thread.
    void ClearGrid() override;
    void ShowGrid(ResultsGrid grid) override;
    void EnableResultsButtons(bool enabled) override;
    void ShowResults() override;

    // Components.
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTableView* StringGrid1 = nullptr;
    QLabel* SaveStatus = nullptr;  // where the last save or open went, or why it failed
    // The calibration status of the results' device, the chart panel and its
    // switch, and the report button.
    QLabel* CalibrationLabel = nullptr;
    QSplitter* ChartSplitter = nullptr;
    TResultsChartPanel* ChartPanel = nullptr;
    QPushButton* ButtonChart = nullptr;
    QPushButton* ButtonReport = nullptr;

    // Pointer state: the last pointer position over the grid (grid coordinates)
    // and the grid row of the last selected cell.
    int GridMouseX = 0;
    int GridMouseY = 0;
    int GridSelectedRow = 0;

    // Handlers.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void StringGrid1MouseMove(QPoint gridPos);
    void StringGrid1SelectCell(int row);
    void StringGrid1Click();
    void StringGrid1MouseLeave();
    void StringGrid1DblClick();
    void ButtonChartClick(bool shown);
    void ButtonReportClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildComponents();
    void BuildKeys();
    void CloseDetailWindow();
    void ShowFileStatus(const std::string& text, bool problem);
    void RememberFolder(const std::string& file);
    // The columns share the grid's width once it is wider than they need.
    void FitColumns();
    // Where the detail pop-up goes: beside the pointer, inside the screen,
    // clear of the Save button.
    QPoint DetailPlace(QSize size) const;
    void ShowGridOnly(ResultsGrid grid);
    // Chart and calibration status for the grid now shown; fromFile and when
    // say where it came from, for the report.
    void ShowInsight(bool fromFile, std::string when);

    SharedState& s_;
    SystemClock systemClock_;
    Clock* clock_ = &systemClock_;
    ResultsGridModel* model_ = nullptr;
    QAbstractButton* corner_ = nullptr;
    std::unique_ptr<TWatchForm> detail_;
    std::string lastFolder_;
    std::string offeredSaveName_;    // the name the save dialog offers this time
    TAlcoholInformation shownInfo_;  // the device of the results shown
    bool shownFromFile_ = false;
    std::string shownWhen_;
};
