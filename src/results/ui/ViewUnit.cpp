#include "results/ui/ViewUnit.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"
#include "link/Download.h"
#include "platform/FreedMemory.h"
#include "platform/gui/WindowPlacement.h"
#include "results/CalibrationStatus.h"
#include "results/CalibrationTexts.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileNames.h"
#include "results/ResultsFileTexts.h"
#include "results/ResultsStatusTexts.h"
#include "results/ResultsSummary.h"
#include "results/ResultsWindowTexts.h"
#include "results/report/PdfReport.h"
#include "results/ui/ResultsCellDrawing.h"
#include "results/ui/ResultsChartPanel.h"
#include "results/ui/ResultsGridModel.h"
#include "results/ui/ViewTexts.h"
#include "results/ui/WatchUnit.h"

namespace {

constexpr int kRowHeight = 24;
constexpr int kButtonBarHeight = 37;
const QString kRecordFilter =
    QStringLiteral("Record Files (*.xls *.xlsx *.csv *.txt);;all files (*)");

// Where the detail window appears, relative to the window and the pointer.
constexpr int kDetailOffsetX = 100;
constexpr int kDetailOffsetY = 24;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TViewForm::TViewForm(SharedState& s, QWidget* parent) : QWidget(parent), s_(s) {
    setObjectName("ViewForm");
    // Sizeable, with the system menu and close but no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Brevalon Results"));
    BuildComponents();

    OpenRecordDialog = [this] {
        return QFileDialog::getOpenFileName(this, QString(), Q(DialogFolder()), kRecordFilter)
            .toStdString();
    };
    // The save itself asks before it replaces a file (under the name it really
    // writes, which may have ".csv" added), so the dialog does not ask as well.
    SaveDialog1 = [this] {
        const QString offered = QDir(Q(DialogFolder())).filePath(Q(offeredSaveName_));
        return QFileDialog::getSaveFileName(this, QString(), offered, kRecordFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite)
            .toStdString();
    };

    ReportDialog = [this] {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setDirectory(Q(DialogFolder()));
        dialog.selectFile(Q(OfferedFileName()) + QStringLiteral("-Report.pdf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().constFirst().toStdString();
    };

    FormCreate();
    BuildKeys();
    // Nothing shown yet: an empty chart, nothing to save or report.
    ChartPanel->ShowSummary(SummariseResults(model_->Grid(), s_.Texts), s_.Texts);
    EnableResultsButtons(Button1->isEnabled());

    // Placed for its first show; Qt needs no hidden show to make the window ready.
    move(250, 120);
    resize(600, 350);
}

TViewForm::~TViewForm() = default;

void TViewForm::BuildComponents() {
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");

    StringGrid1 = new QTableView(GroupBox2);
    StringGrid1->setObjectName("StringGrid1");
    model_ = new ResultsGridModel(this);
    StringGrid1->setHorizontalHeader(new ResultsHeaderView(Qt::Horizontal, StringGrid1));
    StringGrid1->setVerticalHeader(new ResultsHeaderView(Qt::Vertical, StringGrid1));
    StringGrid1->setModel(model_);
    StringGrid1->setItemDelegate(new ResultsCellDelegate(StringGrid1));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setCornerButtonEnabled(false);
    StringGrid1->setWordWrap(false);
    // Uniform row heights and fixed widths: nothing is measured per row, so
    // 65,535 records scroll as smoothly as ten.
    auto* columns = StringGrid1->horizontalHeader();
    columns->setDefaultSectionSize(model_->Grid().DefaultColWidth);
    columns->setMinimumSectionSize(1);
    columns->setFixedHeight(kRowHeight);
    auto* rows = StringGrid1->verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setFixedWidth(model_->Grid().ColWidth(0));

    corner_ = StringGrid1->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_) corner_->installEventFilter(this);
    StringGrid1->installEventFilter(this);
    for (QWidget* area : {StringGrid1->viewport(), columns->viewport(), rows->viewport()}) {
        area->setMouseTracking(true);
        area->installEventFilter(this);
    }
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) StringGrid1SelectCell(current.row() + 1);
            });

    GroupBox1 = new QGroupBox(GroupBox2);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFixedHeight(kButtonBarHeight);
    Button1 = new QPushButton(QStringLiteral("Open"), GroupBox1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(59, 4, 113, 30);
    connect(Button1, &QPushButton::clicked, this, &TViewForm::Button1Click);
    Button2 = new QPushButton(QStringLiteral("Save"), GroupBox1);
    Button2->setObjectName("Button2");
    Button2->setGeometry(328, 3, 113, 31);
    connect(Button2, &QPushButton::clicked, this, &TViewForm::Button2Click);
    SaveStatus = new QLabel(GroupBox1);
    SaveStatus->setObjectName("SaveStatus");
    SaveStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SaveStatus->setWordWrap(true);
    GroupBox1->installEventFilter(this);

    // Calibration status, chart panel and report.
    CalibrationLabel = new QLabel(GroupBox2);
    CalibrationLabel->setObjectName("CalibrationLabel");
    CalibrationLabel->setContentsMargins(6, 2, 6, 2);
    CalibrationLabel->hide();
    ChartPanel = new TResultsChartPanel(GroupBox2);
    // The tooltip names a test's result as its row shows it.
    ChartPanel->ResultText = [this](int row) { return std::string(model_->Grid().Cell(3, row)); };
    ChartSplitter = new QSplitter(Qt::Vertical, GroupBox2);
    ChartSplitter->setObjectName("ChartSplitter");
    ChartSplitter->setChildrenCollapsible(false);
    ChartSplitter->addWidget(ChartPanel);
    ChartSplitter->addWidget(StringGrid1);
    // Two fifths for the chart, three for the grid; the chart keeps room for
    // its axes.
    ChartPanel->setMinimumHeight(140);
    ChartSplitter->setStretchFactor(0, 2);
    ChartSplitter->setStretchFactor(1, 3);
    ChartSplitter->setSizes({200, 300});
    ButtonChart = new QPushButton(QStringLiteral("Chart"), GroupBox1);
    ButtonChart->setObjectName("ButtonChart");
    ButtonChart->setCheckable(true);
    ButtonChart->setChecked(true);
    ButtonChart->setGeometry(4, 4, 50, 30);
    connect(ButtonChart, &QPushButton::toggled, this, &TViewForm::ButtonChartClick);
    ButtonReport = new QPushButton(QStringLiteral("Report…"), GroupBox1);
    ButtonReport->setObjectName("ButtonReport");
    // Between Open and Save, so that the room right of Save stays free for the
    // status of the last save or open.
    ButtonReport->setGeometry(194, 3, 113, 31);
    connect(ButtonReport, &QPushButton::clicked, this, &TViewForm::ButtonReportClick);

    auto* inner = new QVBoxLayout(GroupBox2);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(CalibrationLabel);
    inner->addWidget(ChartSplitter);
    inner->addWidget(GroupBox1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupBox2);
}

void TViewForm::FormCreate() {
    Button1->setText(Q(Text(s_.Texts, kViewOpenCaption)));
    Button2->setText(Q(Text(s_.Texts, kViewSaveCaption)));
    setWindowTitle(Q(Text(s_.Texts, kViewCaption)));
    ButtonChart->setText(Q(Text(s_.Texts, kChartButtonCaption)));
    ButtonReport->setText(Q(Text(s_.Texts, kReportButtonCaption)));
}

const ResultsGrid& TViewForm::Grid() const {
    return model_->Grid();
}

void TViewForm::ClearGrid() {
    // Rows 0-1 of columns 0-1 emptied and the grid cut to 2 x 2.
    // The rows are not copied: only their first two marks stay.
    const ResultsGrid& shown = model_->Grid();
    ResultsGrid grid = ResultsGrid::Empty(2, 2);
    grid.DefaultColWidth = shown.DefaultColWidth;
    grid.ColWidths = shown.ColWidths;
    grid.CutOffReceived = shown.CutOffReceived;
    grid.CutOffTotal = shown.CutOffTotal;
    for (int r = 0; r < 2; ++r) grid.Marks[r] = shown.Mark(r);
    ShowGrid(std::move(grid));
}

void TViewForm::ShowGrid(ResultsGrid grid) {
    ShowGridOnly(std::move(grid));
    ShowInsight(false, clock_->ShortDate(clock_->Now()) + " " + clock_->LongTime(clock_->Now()));
    // A download's grid: what the status said about an earlier file or save no
    // longer applies; a download cut off says so instead.
    const ResultsGrid& shown = model_->Grid();
    if (shown.CutOff()) {
        ShowFileStatus(
            FillFormat(Text(s_.Texts, kIncompleteDownload),
                       {RecordsOfTotalText(s_.Texts, shown.CutOffReceived, shown.CutOffTotal)}),
            true);
    } else {
        ShowFileStatus(std::string(), false);
    }
}

void TViewForm::ShowGridOnly(ResultsGrid grid) {
    model_->SetGrid(std::move(grid));
    const ResultsGrid& shown = model_->Grid();
    StringGrid1->horizontalHeader()->setDefaultSectionSize(shown.DefaultColWidth);
    for (int c = 1; c < shown.ColCount; ++c) StringGrid1->setColumnWidth(c - 1, shown.ColWidth(c));
    StringGrid1->verticalHeader()->setFixedWidth(shown.ColWidth(0));
    FitColumns();
    if (corner_) corner_->update();
    EnableResultsButtons(Button1->isEnabled());
    // The copies a download or a file went through are gone once the window
    // holds the grid; a moment later the memory they took goes back to the system.
    QTimer::singleShot(1000, this, [] { ReturnFreedMemory(); });
}

void TViewForm::EnableResultsButtons(bool enabled) {
    Button1->setEnabled(enabled);
    // Save and Report only with records to save or report.
    const bool records = model_->Grid().HasRecords();
    Button2->setEnabled(enabled && records);
    ButtonReport->setEnabled(enabled && records);
}

void TViewForm::ShowInsight(bool fromFile, std::string when) {
    shownInfo_ = s_.InfoSnapshot();
    shownFromFile_ = fromFile;
    shownWhen_ = std::move(when);
    ChartPanel->ShowSummary(SummariseResults(model_->Grid(), s_.Texts), s_.Texts);

    const CalibrationStatus status =
        CalibrationStatusOf(shownInfo_.Cal, shownInfo_.CalCycle, CalendarDateOf(clock_->Now()));
    QString colour = QStringLiteral("#006e00");
    if (status.Status == CalibrationStatus::State::DueSoon) colour = QStringLiteral("#b06f00");
    if (status.Status == CalibrationStatus::State::Overdue) colour = QStringLiteral("#c80000");
    if (status.Status == CalibrationStatus::State::Unknown) colour = QStringLiteral("#555555");
    CalibrationLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(colour));
    const std::string identity = shownInfo_.Model.empty() && shownInfo_.ModelSN.empty()
                                     ? std::string()
                                     : shownInfo_.Model + " " + shownInfo_.ModelSN + "  ·  ";
    CalibrationLabel->setText(Q(identity + CalibrationStatusText(s_.Texts, status)));
    CalibrationLabel->setProperty("calibrationState", static_cast<int>(status.Status));
    CalibrationLabel->show();
}

void TViewForm::ButtonChartClick(bool shown) {
    ChartPanel->setVisible(shown);
}

void TViewForm::ButtonReportClick() {
    if (!model_->Grid().HasRecords()) return;
    std::string name = ReportDialog ? ReportDialog() : std::string();
    if (name.empty()) return;
    const bool hasSuffix =
        name.size() >= 4 && QString::fromStdString(name.substr(name.size() - 4))
                                    .compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0;
    if (!hasSuffix) name += ".pdf";
    ReportContent content;
    content.Device = shownInfo_;
    content.Grid = model_->Grid();
    content.FromFile = shownFromFile_;
    content.When = shownWhen_;
    content.Today = clock_->Now();
    std::string failure;
    // 65,535 records take a second or two; the pointer says so meanwhile.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WritePdfReport(name, content, s_.Texts, failure);
    QGuiApplication::restoreOverrideCursor();
    if (written) {
        s_.ui.LogLine(FillFormat(Text(s_.Texts, kReportWritten), {name}));
    } else {
        s_.ui.Beep();
        s_.ui.MessageBox(FillFormat(Text(s_.Texts, kReportFailed), {failure}));
    }
}

void TViewForm::ShowResults() {
    show();
    PlaceOnScreen(this, pos());
    raise();
    activateWindow();
}

void TViewForm::Button1Click() {
    // Not while the device is busy: what it still sends would replace the file's
    // grid and device information.
    if (RefusedWhileBusy(s_)) return;
    // Nothing runs on the device: buttons that a download left off come back.
    EnableResultsButtons(true);
    const std::string name = OpenRecordDialog ? OpenRecordDialog() : std::string();
    if (name.empty()) return;
    RememberFolder(name);
    ResultsGrid grid = model_->Grid();
    std::string savedAt;
    const ResultsFileStatus opened = OpenResultsFile(s_, name, grid, &savedAt);
    if (opened.Accepted()) {
        ShowGridOnly(std::move(grid));
        ShowInsight(true, savedAt);
        ShowFileStatus(FillFormat(Text(s_.Texts, kOpenedFrom), {name}), false);
        return;
    }
    // Refused: the grid and the device stay as they were. Why is said here,
    // where the user looks, not only in the main window's log.
    switch (opened.Refusal) {
        case ResultsRefusal::None:
        case ResultsRefusal::Missing:  // the box has said so
            return;
        case ResultsRefusal::Unreadable:  // the box has said so; the status says why
            ShowFileStatus(FillFormat(Text(s_.Texts, kNotReadFrom), {name, opened.Reason}), true);
            return;
        case ResultsRefusal::NotResultsFile:
        case ResultsRefusal::NumberMissing: {
            const std::string text =
                opened.Refusal == ResultsRefusal::NotResultsFile
                    ? FillFormat(Text(s_.Texts, kNotAResultsFile), {name})
                    : FillFormat(Text(s_.Texts, kNumberMissingIn), {name, opened.Reason});
            ShowFileStatus(text, true);
            s_.ui.MessageBox(text);
            return;
        }
    }
}

void TViewForm::Button2Click() {
    offeredSaveName_ = OfferedFileName();
    const std::string name = SaveDialog1 ? SaveDialog1() : std::string();
    if (name.empty()) return;
    RememberFolder(name);
    // The offered name taken as it is moves on to a free one rather than
    // replace a file made meanwhile.
    const bool offered = PathFromUtf8(name).stem() == PathFromUtf8(offeredSaveName_) ||
                         PathFromUtf8(name).filename() == PathFromUtf8(offeredSaveName_);
    const ResultsSave saved =
        SaveResultsFile(s_, name, model_->Grid(), clock_->Now(),
                        offered ? ResultsNaming::Offered : ResultsNaming::Chosen);
    std::error_code ec;
    const std::filesystem::path written = PathFromUtf8(saved.FileName);
    const std::filesystem::path full = std::filesystem::absolute(written, ec);
    const std::string where = Utf8FromPath(ec ? written : full);
    if (saved) {
        const std::string text = FillFormat(Text(s_.Texts, kSavedTo), {where});
        s_.ui.LogLine(text);
        ShowFileStatus(text, false);
    } else if (saved.Result == ResultsSave::Outcome::Failed) {
        const std::string text = FillFormat(Text(s_.Texts, kNotSavedTo), {where, saved.Failure});
        s_.ui.LogLine(text);
        ShowFileStatus(text, true);
    }
}

void TViewForm::ShowFileStatus(const std::string& text, bool problem) {
    SaveStatus->setText(Q(text));
    SaveStatus->setToolTip(Q(text));
    QPalette colours = SaveStatus->palette();
    colours.setColor(QPalette::WindowText, problem ? QColor(180, 0, 0) : QColor(0, 100, 0));
    SaveStatus->setPalette(colours);
}

void TViewForm::RememberFolder(const std::string& file) {
    lastFolder_ = QFileInfo(Q(file)).absolutePath().toStdString();
}

std::string TViewForm::DialogFolder() const {
    if (!lastFolder_.empty()) return lastFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (documents.isEmpty() ? QDir::homePath() : documents).toStdString();
}

std::string TViewForm::OfferedFileName() const {
    return DatedResultsName(clock_->Now());
}

void TViewForm::StringGrid1MouseMove(QPoint gridPos) {
    GridMouseX = gridPos.x();
    GridMouseY = gridPos.y();
}

void TViewForm::StringGrid1SelectCell(int row) {
    GridSelectedRow = row;
}

void TViewForm::StringGrid1Click() {
    CloseDetailWindow();
}

void TViewForm::StringGrid1MouseLeave() {
    CloseDetailWindow();
}

void TViewForm::StringGrid1DblClick() {
    CloseDetailWindow();
    detail_ = std::make_unique<TWatchForm>(this);
    detail_->move(DetailPlace(detail_->size()));
    detail_->show();
    const ResultsGrid& grid = model_->Grid();
    for (int c = 1; c < grid.ColCount; ++c)
        detail_->AddLine(
            Q(std::string(grid.Cell(c, 0)) + ": " + std::string(grid.Cell(c, GridSelectedRow))));
}

void TViewForm::CloseDetailWindow() {
    detail_.reset();
}

QPoint TViewForm::DetailPlace(QSize size) const {
    QRect place(QPoint(x() + GridMouseX + kDetailOffsetX, y() + GridMouseY + kDetailOffsetY), size);
    // Clear of the Save button: above it when they would meet.
    const QRect save(Button2->mapToGlobal(QPoint(0, 0)), Button2->size());
    if (Button2->isVisible() && place.intersects(save)) place.moveBottom(save.top() - 4);
    // Inside the screen that shows the window.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (place.right() > area.right()) place.moveRight(area.right());
        if (place.bottom() > area.bottom()) place.moveBottom(area.bottom());
        if (place.left() < area.left()) place.moveLeft(area.left());
        if (place.top() < area.top()) place.moveTop(area.top());
    }
    return place.topLeft();
}

void TViewForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumns();
}

void TViewForm::hideEvent(QHideEvent* event) {
    CloseDetailWindow();
    QWidget::hideEvent(event);
}

bool TViewForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        QPainter painter(corner_);
        ResultsHeaderView::PaintFixedCell(painter, corner_->rect(), model_->CornerText(),
                                          StringGrid1->palette());
        return true;
    }
    if (watched == GroupBox1 && event->type() == QEvent::Resize) {
        // The status text takes the room right of the Save button.
        const int left = Button2->geometry().right() + 12;
        SaveStatus->setGeometry(left, 4, std::max(0, GroupBox1->width() - left - 6), 30);
    }
    if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FitColumns();
    if (watched == StringGrid1) {
        if (event->type() == QEvent::Leave) StringGrid1MouseLeave();
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy)) {
                CopySelectedCells();
                return true;
            }
            const QModelIndex current = StringGrid1->currentIndex();
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                current.isValid()) {
                // Enter does what a double-click on the current cell does.
                const QRect cell = StringGrid1->visualRect(current);
                StringGrid1MouseMove(StringGrid1->viewport()->mapTo(StringGrid1, cell.center()));
                StringGrid1SelectCell(current.row() + 1);
                StringGrid1DblClick();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    // Mouse events of the cells and of the fixed row and column.
    auto* area = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            StringGrid1MouseMove(area->mapTo(StringGrid1, mouse->position().toPoint()));
            if (event->type() == QEvent::MouseButtonPress) StringGrid1Click();
            if (event->type() == QEvent::MouseButtonDblClick) StringGrid1DblClick();
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
