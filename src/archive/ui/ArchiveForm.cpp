/*
 * A window over one archive: a device table at the top, then the filters, a record table fed by
 * ArchiveRecordsModel, a count line, the export and archive buttons, and a details pane. Any
 * change to the device selection or the filters runs ApplyFilter. It builds an
 * ArchiveRecordFilter, hands it to the model, sets which columns show and recounts the records.
 * Refresh reloads the devices first and then filters again. Exports do not use the rows the view
 * holds: they read the model's filter and order again from the archive, page by page. When
 * showingFleet_ is set, the site filter and origin columns appear and verification uses
 * parkedLocal_.
 */
#include "archive/ui/ArchiveForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <set>

#include "archive/ArchiveSelectionGrid.h"
#include "archive/ArchiveShownValues.h"
#include "archive/ArchiveVerifyTexts.h"
#include "archive/UpdateHistoryTexts.h"
#include "archive/ui/ArchiveCsv.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "archive/ui/ArchiveWindowTexts.h"
#include "archive/ui/FleetReadTexts.h"
#include "archive/ui/UpdateHistoryDialog.h"
#include "results/ResultMeaningTexts.h"
#include "results/ResultsFormat.h"
#include "results/ResultsTexts.h"
#include "results/report/PdfReport.h"

namespace {

// Reads the bytes of a std::string as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The device items sort by kSortRole rather than by their shown text, so dates, counts and
// calibration sort by value. kIdRole holds the device's archive id on each row's first item.
constexpr int kSortRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
// How long typing must pause before the free-text search asks the database.
constexpr int kSearchPauseMs = 300;

// Rows read from the database at a time for an export.
constexpr int kExportPage = 5000;

// Milliseconds since the epoch, shown in local time.
QString LocalTimeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Fills a std::tm from Qt's local clock. Qt numbers Monday to Sunday as 1 to 7, so % 7 gives
// Sunday as 0, as tm_wday expects. tm_yday counts from 0, and tm_isdst of -1 leaves daylight
// saving unknown.
std::tm LocalNow() {
    const QDateTime now = QDateTime::currentDateTime();
    std::tm t{};
    t.tm_year = now.date().year() - 1900;
    t.tm_mon = now.date().month() - 1;
    t.tm_mday = now.date().day();
    t.tm_hour = now.time().hour();
    t.tm_min = now.time().minute();
    t.tm_sec = now.time().second();
    t.tm_wday = now.date().dayOfWeek() % 7;
    t.tm_yday = now.date().dayOfYear() - 1;
    t.tm_isdst = -1;
    return t;
}

// QSaveFile writes the file in full before it replaces the target on commit. A failed open, a
// short write or a failed commit fills failure with Qt's error text and returns false.
bool WriteBytes(const std::filesystem::path& file, const std::string& bytes, std::string& failure) {
    QSaveFile out(QString::fromStdU16String(file.u16string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !out.commit()) {
        failure = out.errorString().toStdString();
        return false;
    }
    return true;
}

// A QDate's month and day always fit uint8_t.
TDate TDateOf(const QDate& d) {
    return TDate{d.year(), static_cast<uint8_t>(d.month()), static_cast<uint8_t>(d.day())};
}

}  // namespace

// BuildWindow must run before Refresh, because Refresh fills the models and views it creates.
// today_ is the date the calibration states are judged against.
TArchiveForm::TArchiveForm(const TextTable& texts, std::unique_ptr<Archive> archive,
                           std::chrono::year_month_day today, QWidget* parent)
    : QWidget(parent, Qt::Window), texts_(texts), archive_(std::move(archive)), today_(today) {
    BuildWindow();
    Refresh();
}

TArchiveForm::~TArchiveForm() {
    // The model's query belongs to the archive's connection: end it first.
    records_->clear();
}

// Returns null when the archive cannot be opened; in that case Archive::Open has filled error.
// Today is taken from the local calendar date.
std::unique_ptr<TArchiveForm> TArchiveForm::OpenLocal(const TextTable& texts,
                                                      const std::filesystem::path& dataFolder,
                                                      ArchiveError& error) {
    auto archive = Archive::Open(ArchiveFileIn(dataFolder), error);
    if (!archive) return nullptr;
    const QDate d = QDate::currentDate();
    const std::chrono::year_month_day today{std::chrono::year(d.year()),
                                            std::chrono::month(static_cast<unsigned>(d.month())),
                                            std::chrono::day(static_cast<unsigned>(d.day()))};
    return std::make_unique<TArchiveForm>(texts, std::move(archive), today);
}

void TArchiveForm::BuildWindow() {
    setObjectName("ArchiveForm");
    setWindowTitle(Q(Text(texts_, kArchiveCaption)) + QStringLiteral(" - ") + Q(archive_->Name()));
    // As large as the records want, within the screen it opens on.
    QSize size(1180, 860);
    // Without a screen the window keeps 1180x860. With one, the size is capped at the screen's
    // free area less 32x64 pixels; an area of 1024x768 gives 992x704.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(32, 64));
    resize(size);

    devices_ = new QStandardItemModel(this);
    devices_->setSortRole(kSortRole);
    devices_->setHorizontalHeaderLabels(
        {Q(Text(texts_, kArchiveModel)), Q(Text(texts_, kArchiveSerial)),
         Q(Text(texts_, kArchiveFirmware)), Q(Text(texts_, kArchiveLastDownload)),
         Q(Text(texts_, kArchiveRecords)), Q(Text(texts_, kArchiveCalibration))});
    deviceView_ = new QTableView(this);
    deviceView_->setObjectName("deviceView");
    deviceView_->setModel(devices_);
    // Sorting uses kSortRole, which LoadDevices sets on every item.
    deviceView_->setSortingEnabled(true);
    deviceView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    deviceView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceView_->verticalHeader()->hide();
    deviceView_->verticalHeader()->setDefaultSectionSize(deviceView_->fontMetrics().height() + 8);
    deviceView_->horizontalHeader()->setStretchLastSection(true);
    // Selecting devices refilters the records. LoadDevices blocks this signal while it rebuilds
    // the rows.
    connect(deviceView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ApplyFilter(); });

    // The filters.
    auto* filters = new QWidget(this);
    auto* fl = new QHBoxLayout(filters);
    fl->setContentsMargins(0, 0, 0, 0);
    fromCheck_ = new QCheckBox(Q(Text(texts_, kArchiveFrom)), filters);
    fromCheck_->setObjectName("fromCheck");
    // The dates count only while their boxes are checked. The from date starts one month back and
    // the to date starts today.
    fromDate_ = new QDateEdit(QDate::currentDate().addMonths(-1), filters);
    fromDate_->setObjectName("fromDate");
    fromDate_->setCalendarPopup(true);
    fromDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    toCheck_ = new QCheckBox(Q(Text(texts_, kArchiveTo)), filters);
    toCheck_->setObjectName("toCheck");
    toDate_ = new QDateEdit(QDate::currentDate(), filters);
    toDate_->setObjectName("toDate");
    toDate_->setCalendarPopup(true);
    toDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    const QString any = Q(Text(texts_, kArchiveAny));
    resultBox_ = new QComboBox(filters);
    resultBox_->setObjectName("resultBox");
    // Item 0 of each filter box means any and carries no data. ApplyFilter reads a box's data only
    // when its index is above 0.
    resultBox_->addItem(Q(Text(texts_, kArchiveResult)) + ": " + any);
    for (TestResult result : {TestResult::Alcohol, TestResult::Trace, TestResult::None})
        resultBox_->addItem(Q(ResultWord(result, texts_)), static_cast<int>(result));
    // Index 2 is Trace, because it comes after the any item and Alcohol.
    resultBox_->setItemData(2, Q(Text(texts_, kMeaningTraceHint)), Qt::ToolTipRole);
    modeBox_ = new QComboBox(filters);
    modeBox_->setObjectName("modeBox");
    modeBox_->addItem(Q(Text(texts_, kArchiveMode)) + ": " + any);
    modeBox_->addItem(Q(Text(texts_, kArchiveActive)), int(ArchiveTestMode::Active));
    modeBox_->addItem(Q(Text(texts_, kArchiveQuick)), int(ArchiveTestMode::Quick));
    modeBox_->addItem(Q(Text(texts_, kArchivePassive)), int(ArchiveTestMode::Passive));
    unitBox_ = new QComboBox(filters);
    unitBox_->setObjectName("unitBox");
    unitBox_->addItem(Q(Text(texts_, kArchiveUnit)) + ": " + any);
    const std::pair<TextRef, ArchiveUnit> units[] = {{kUnitMgL, ArchiveUnit::MgL},
                                                     {kUnitUg100ml, ArchiveUnit::Ug100ml},
                                                     {kUnitPercent, ArchiveUnit::Percent},
                                                     {kUnitPerMille, ArchiveUnit::PerMille},
                                                     {kUnitMg100ml, ArchiveUnit::Mg100ml}};
    for (const auto& [label, unit] : units)
        unitBox_->addItem(Q(Text(texts_, label)).trimmed(), int(unit));
    textEdit_ = new QLineEdit(filters);
    textEdit_->setObjectName("textEdit");
    textEdit_->setPlaceholderText(Q(Text(texts_, kArchiveSearch)));
    textEdit_->setClearButtonEnabled(true);
    // The sites are the server's: the box is shown with the fleet.
    siteBox_ = new QComboBox(filters);
    siteBox_->setObjectName("siteBox");
    // Item 0 stands for every site; LoadSites fills in the server's sites after it.
    siteBox_->addItem(Q(Text(texts_, kFleetEverySite)));
    siteBox_->hide();
    fl->addWidget(fromCheck_);
    fl->addWidget(fromDate_);
    fl->addWidget(toCheck_);
    fl->addWidget(toDate_);
    fl->addWidget(resultBox_);
    fl->addWidget(modeBox_);
    fl->addWidget(unitBox_);
    fl->addWidget(siteBox_);
    fl->addWidget(textEdit_, 1);
    for (QCheckBox* c : {fromCheck_, toCheck_})
        connect(c, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    for (QDateEdit* e : {fromDate_, toDate_})
        connect(e, &QDateEdit::dateChanged, this, [this] { ApplyFilter(); });
    for (QComboBox* b : {resultBox_, modeBox_, unitBox_, siteBox_})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    // The search asks the database once typing pauses, not at every key.
    searchPause_ = new QTimer(this);
    searchPause_->setSingleShot(true);
    searchPause_->setInterval(kSearchPauseMs);
    connect(searchPause_, &QTimer::timeout, this, [this] { ApplyFilter(); });
    // Each change of text restarts the single-shot timer, so only a pause of kSearchPauseMs after
    // the last key runs ApplyFilter.
    connect(textEdit_, &QLineEdit::textChanged, searchPause_, qOverload<>(&QTimer::start));

    records_ = new ArchiveRecordsModel(*archive_, texts_, this);
    recordView_ = new QTableView(this);
    recordView_->setObjectName("recordView");
    recordView_->setModel(records_);
    recordView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordView_->setSelectionMode(QAbstractItemView::SingleSelection);
    recordView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordView_->verticalHeader()->hide();
    recordView_->verticalHeader()->setDefaultSectionSize(recordView_->fontMetrics().height() + 8);
    recordView_->setWordWrap(false);
    recordView_->horizontalHeader()->setStretchLastSection(true);
    recordView_->horizontalHeader()->setSortIndicatorShown(true);
    recordView_->horizontalHeader()->setSectionsClickable(true);
    recordView_->horizontalHeader()->setSortIndicator(kRecordTaken, Qt::AscendingOrder);
    // A header click sorts the model and then hides columns again for the local or fleet mode, as
    // ApplyFilter does.
    connect(recordView_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                records_->sort(column, order);
                for (int c = 0; c < kRecordFieldCount; ++c)
                    recordView_->setColumnHidden(c, !ArchiveRecordsModel::Shown(c, showingFleet_));
            });
    // Moving to another record fills the details pane.
    connect(recordView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowDetails(); });

    countLabel_ = new QLabel(this);
    countLabel_->setObjectName("countLabel");
    // A long message (a server that cannot be reached) wraps instead of
    // widening the window.
    countLabel_->setWordWrap(true);
    details_ = new QPlainTextEdit(this);
    details_->setObjectName("details");
    details_->setReadOnly(true);

    // Two rows under the records, so that the window fits a 1024-pixel screen:
    // what is shown (from where, and the devices' update history), then the
    // exports of it.
    auto* status = new QHBoxLayout;
    status->addWidget(countLabel_, 1);
    auto* buttons = new QHBoxLayout;
    const std::pair<TextRef, ArchiveExportKind> exports[] = {
        {kArchiveExportCsv, ArchiveExportKind::Csv},
        {kArchiveExportWorkbook, ArchiveExportKind::Workbook},
        {kArchiveExportText, ArchiveExportKind::ResultsText},
        {kArchiveExportReport, ArchiveExportKind::Report}};
    for (const auto& [caption, kind] : exports) {
        auto* b = new QPushButton(Q(Text(texts_, caption)), this);
        // Object names follow the enum value, so each export button can be found by its kind.
        b->setObjectName(QStringLiteral("export%1").arg(static_cast<int>(kind)));
        // A copy: clang 14 cannot capture a structured binding.
        const ArchiveExportKind exportKind = kind;
        connect(b, &QPushButton::clicked, this, [this, exportKind] { ExportClick(exportKind); });
        buttons->addWidget(b);
        // Only the CSV button gets the separator box next to it. Each item's data is a
        // CsvSeparatorChoice, which Export reads when it writes the file.
        if (kind == ArchiveExportKind::Csv) {
            csvChoice_ = new QComboBox(this);
            csvChoice_->setObjectName("csvSeparator");
            csvChoice_->setToolTip(Q(Text(texts_, kArchiveCsvSeparator)));
            const std::pair<TextRef, CsvSeparatorChoice> choices[] = {
                {kArchiveCsvLocale, CsvSeparatorChoice::Locale},
                {kArchiveCsvComma, CsvSeparatorChoice::Comma},
                {kArchiveCsvSemicolon, CsvSeparatorChoice::Semicolon},
                {kArchiveCsvTab, CsvSeparatorChoice::Tab}};
            for (const auto& [label, choice] : choices)
                csvChoice_->addItem(Q(Text(texts_, label)), int(choice));
            auto* label = new QLabel(Q(Text(texts_, kArchiveCsvSeparator)), this);
            label->setBuddy(csvChoice_);
            buttons->addWidget(label);
            buttons->addWidget(csvChoice_);
        }
    }
    auto* history = new QPushButton(Q(Text(texts_, kHistoryButtonCaption)), this);
    history->setObjectName("updateHistory");
    history->setToolTip(Q(Text(texts_, kHistoryButtonHint)));
    connect(history, &QPushButton::clicked, this,
            [this] { OpenUpdateHistory(this, texts_, *archive_, ChosenSerial()); });
    verifyButton_ = new QPushButton(Q(Text(texts_, kVerifyButton)), this);
    verifyButton_->setObjectName("verifyFile");
    verifyButton_->setToolTip(Q(Text(texts_, kVerifyButtonHint)));
    connect(verifyButton_, &QPushButton::clicked, this, [this] { VerifyClick(); });
    buttons->addStretch(1);
    // What is done to the archive as a whole has a row of its own: beside the
    // count and the server's controls it would not fit a small screen in
    // every language.
    auto* actions = new QHBoxLayout;
    actions->addWidget(verifyButton_);
    actions->addWidget(history);
    actions->addWidget(BuildDeleteButton());
    actions->addStretch(1);

    // The server's controls go into the status row, next to the count.
    BuildServerControls(status);

    auto* lower = new QWidget(this);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(filters);
    ll->addWidget(recordView_, 1);
    ll->addLayout(status);
    ll->addLayout(buttons);
    ll->addLayout(actions);

    // The three panes share the height 2 : 5 : 2, so the records get the most room.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(deviceView_);
    split->addWidget(lower);
    split->addWidget(details_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setStretchFactor(2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
}

// With no rows or several rows selected, the id -1 is looked up. Otherwise the serial comes from
// the deviceRows_ entry whose id matches the row's kIdRole.
std::optional<std::string> TArchiveForm::ChosenSerial() const {
    const auto rows = deviceView_->selectionModel()->selectedRows();
    const qlonglong id =
        rows.size() == 1 ? devices_->index(rows[0].row(), 0).data(kIdRole).toLongLong() : -1;
    for (const ArchiveDeviceRow& d : deviceRows_)
        if (d.Id == id) return d.Serial;
    return std::nullopt;
}

void TArchiveForm::Refresh() {
    LoadDevices();
    ApplyFilter();
}

// Rebuilds the site list with the box's signals blocked, so this does not trigger ApplyFilter. The
// site chosen before is kept if the server still lists it; otherwise the box falls back to item 0,
// every site.
void TArchiveForm::LoadSites() {
    const QSignalBlocker quiet(siteBox_);
    const QString chosen = siteBox_->currentIndex() > 0 ? siteBox_->currentText() : QString();
    while (siteBox_->count() > 1) siteBox_->removeItem(1);
    siteBox_->setVisible(showingFleet_);
    if (!showingFleet_) return;
    ArchiveError error;
    for (const std::string& site : ArchiveSites(*archive_, error))
        siteBox_->addItem(Q(site), Q(site));
    siteBox_->setCurrentIndex(std::max(0, siteBox_->findData(chosen)));
}

// Rebuilds the device table with its selection signals blocked, so clearing and filling the rows
// does not filter once per change. Removing the rows clears the selection, and Refresh filters
// once afterwards.
void TArchiveForm::LoadDevices() {
    ArchiveError error;
    deviceRows_ = ArchiveDevices(*archive_, today_, false, error);
    if (error.Failed()) countLabel_->setText(Q(ArchiveErrorText(texts_, error)));
    LoadSites();
    const QSignalBlocker block(deviceView_->selectionModel());
    devices_->removeRows(0, devices_->rowCount());
    for (const ArchiveDeviceRow& d : deviceRows_) {
        auto item = [](const QString& text, const QVariant& sortKey) {
            auto* i = new QStandardItem(text);
            i->setData(sortKey, kSortRole);
            return i;
        };
        // The byte length is passed explicitly, so the conversion does not stop at an embedded
        // zero byte.
        const QString model = QString::fromUtf8(d.Model.data(), qsizetype(d.Model.size()));
        const QString serial = QString::fromUtf8(d.Serial.data(), qsizetype(d.Serial.size()));
        const QString firmware = QString::fromUtf8(d.SWVer.data(), qsizetype(d.SWVer.size()));
        const QString last = d.LastDownloadAtMs ? LocalTimeText(*d.LastDownloadAtMs) : QString();
        TextRef badge = kArchiveBadgeUnknown;
        QColor colour(0xD0, 0xD0, 0xD0);
        // The rank orders the states: Overdue 0, DueSoon 1, Due 2, and Unknown 3, which keeps the
        // grey colour.
        int rank = 3;
        switch (d.Calibration.Status) {
            case CalibrationStatus::State::Overdue:
                badge = kArchiveBadgeOverdue, colour = QColor(0xF2, 0x8B, 0x82), rank = 0;
                break;
            case CalibrationStatus::State::DueSoon:
                badge = kArchiveBadgeSoon, colour = QColor(0xFF, 0xD5, 0x4F), rank = 1;
                break;
            case CalibrationStatus::State::Due:
                badge = kArchiveBadgeDue, colour = QColor(0xA5, 0xD6, 0xA7), rank = 2;
                break;
            case CalibrationStatus::State::Unknown:
                break;
        }
        QString badgeText = Q(Text(texts_, badge));
        if (d.Calibration.Status != CalibrationStatus::State::Unknown)
            badgeText += QString::asprintf(" (%04d-%02d-%02d)", d.Calibration.DueDate.Year,
                                           d.Calibration.DueDate.Month, d.Calibration.DueDate.Day);
        QStandardItem* first = item(model, model);
        first->setData(QVariant(static_cast<qlonglong>(d.Id)), kIdRole);
        // The sort key orders by rank and then by days left within a rank. The 500,000 offset
        // keeps negative day counts inside their rank's band. Overdue at -10 days gives 499,990,
        // and DueSoon at 5 days gives 1,500,005.
        QStandardItem* badgeItem = item(
            badgeText,
            QVariant(static_cast<qlonglong>(rank) * 1'000'000 + d.Calibration.DaysLeft + 500'000));
        badgeItem->setBackground(colour);
        badgeItem->setForeground(QColor(Qt::black));
        badgeItem->setToolTip(Q(CalibrationStatusText(texts_, d.Calibration)));
        devices_->appendRow(
            {first, item(serial, serial), item(firmware, firmware),
             item(last, d.LastDownloadAtMs ? QVariant(static_cast<qlonglong>(*d.LastDownloadAtMs))
                                           : QVariant(qlonglong(-1))),
             item(QString::number(d.Records), QVariant(static_cast<qlonglong>(d.Records))),
             badgeItem});
    }
    ShowConflicts();
    deviceView_->resizeColumnsToContents();
}

// With no device selected, DeviceIds stays empty, and the count line then says all devices are
// shown. The result box gives a set of exactly one result.
void TArchiveForm::ApplyFilter() {
    ArchiveRecordFilter f;
    for (const QModelIndex& i : deviceView_->selectionModel()->selectedRows())
        f.DeviceIds.push_back(devices_->index(i.row(), 0).data(kIdRole).toLongLong());
    if (fromCheck_->isChecked()) f.From = TDateOf(fromDate_->date());
    if (toCheck_->isChecked()) f.To = TDateOf(toDate_->date());
    if (resultBox_->currentIndex() > 0)
        f.Results = {static_cast<TestResult>(resultBox_->currentData().toInt())};
    if (modeBox_->currentIndex() > 0)
        f.Mode = static_cast<ArchiveTestMode>(modeBox_->currentData().toInt());
    if (unitBox_->currentIndex() > 0)
        f.Unit = static_cast<ArchiveUnit>(unitBox_->currentData().toInt());
    f.Text = textEdit_->text().toStdString();
    // The site counts only with the fleet, where the site box is shown.
    if (showingFleet_ && siteBox_->currentIndex() > 0)
        f.Site = siteBox_->currentData().toString().toStdString();

    // If the model rejects the filter, the count line shows the model's failure text. The columns,
    // count and details then stay as they were.
    if (!records_->SetFilter(f)) {
        countLabel_->setText(Q(records_->Failure()));
        return;
    }
    for (int c = 0; c < kRecordFieldCount; ++c)
        recordView_->setColumnHidden(c, !ArchiveRecordsModel::Shown(c, showingFleet_));
    if (!columnsSized_ && records_->rowCount() > 0) {
        // Sized once to the first rows, then left as the user drags them.
        recordView_->resizeColumnsToContents();
        // The time-taken column gets 12 pixels more than its contents need.
        recordView_->setColumnWidth(kRecordTaken, recordView_->columnWidth(kRecordTaken) + 12);
        columnsSized_ = true;
    }
    ArchiveError error;
    // The server's count is its summary or the planner's estimate: counting
    // every record of a fleet takes seconds.
    const ArchiveRecordTally count = TallyArchiveRecords(*archive_, f, error);
    // An error comes first. An About count is shown with the locale's digit grouping under the
    // fleet's approximate wording; otherwise the exact count is shown.
    QString text =
        error.Failed() ? Q(ArchiveErrorText(texts_, error))
        : count.About
            ? Q(FillFormat(
                  Text(texts_, kFleetAboutCount),
                  {QLocale().toString(static_cast<qlonglong>(count.Records)).toStdString()}))
            : Q(FillFormat(Text(texts_, kArchiveCount), {std::to_string(count.Records)}));
    if (f.DeviceIds.empty()) text += QStringLiteral("  ") + Q(Text(texts_, kArchiveAllDevices));
    countLabel_->setText(text);
    // The details are cleared for the new result set; moving to a record fills them again.
    details_->clear();
}

void TArchiveForm::ShowDetails() {
    const QModelIndex current = recordView_->currentIndex();
    if (!current.isValid()) {
        details_->clear();
        return;
    }
    // Reads the record behind the current row from the model.
    const ArchiveRecordRow r = records_->RowAt(current.row());
    const auto bytes = [](const std::string& s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    QStringList lines;
    lines << Q(Text(texts_, kArchiveDevice)) + ": " + bytes(r.Model) + " " + bytes(r.Serial);
    lines << Q(Text(texts_, kArchiveCounter)) + ": " + QString::number(r.Counter);
    lines << Q(Text(texts_, kArchiveDate)) + ": " +
                 QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", r.Date.Year, r.Date.Month,
                                   r.Date.Day, r.Time.Hour, r.Time.Mintue, r.Time.Second);
    lines << Q(Text(texts_, kArchiveMode)) + ": " + bytes(r.ShownMode);
    lines << Q(Text(texts_, kArchiveReading)) + ": " + bytes(r.ShownResult);
    // The result line appears only when ArchivedResult knows the result.
    if (const std::optional<TestResult> result = ArchivedResult(r))
        lines << Q(Text(texts_, kArchiveResult)) + ": " + Q(ResultWord(result, texts_));
    if (r.Reading)
        lines << Q(Text(texts_, kMeaningRawReading)) + ": " + QString::number(*r.Reading);
    const std::string free = r.FreeText.value_or("");
    lines << Q(Text(texts_, kArchiveFreeText)) + ": " + ShownFreeText(free);
    // The free text is also shown as hex bytes, so bytes that the shown text may hide can still be
    // seen.
    lines << Q(Text(texts_, kArchiveBytes)) + ": " + HexBytes(free);
    const std::string when = LocalTimeText(r.ArchivedAtMs).toStdString();
    // Only a record that carries a PC name gets the line saying which PC and site sent it.
    if (!r.PcName.empty()) lines << Q(FillFormat(Text(texts_, kFleetSentFrom), {r.PcName, r.Site}));
    // An imported record names its file and the archive time; a downloaded one names only the
    // time.
    lines << Q(Text(texts_, kArchiveSource)) + ": " +
                 (r.Imported ? Q(FillFormat(Text(texts_, kArchiveImported),
                                            {r.FileName.value_or(""), when}))
                             : Q(FillFormat(Text(texts_, kArchiveDownloaded), {when})));
    details_->setPlainText(lines.join('\n'));
}

QString TArchiveForm::DetailsText() const {
    return details_->toPlainText();
}
QString TArchiveForm::CountText() const {
    return countLabel_->text();
}

// Pages through the model's filter and order, starting each page after the last row already read.
// A page shorter than kExportPage ends the loop. For 12,000 rows the pages are 5000, 5000 and
// 2000. For exactly 10,000 rows a third, empty page ends it. On error the rows are dropped and
// failure is set.
std::vector<ArchiveRecordRow> TArchiveForm::ShownRecords(std::string& failure) {
    std::vector<ArchiveRecordRow> rows;
    for (;;) {
        ArchiveError error;
        auto page = ArchiveRecordsAfter(*archive_, records_->Filter(), records_->Order(),
                                        rows.empty() ? nullptr : &rows.back(), kExportPage, error);
        if (error.Failed()) {
            failure = ArchiveErrorText(texts_, error);
            return {};
        }
        const bool last = static_cast<int>(page.size()) < kExportPage;
        std::move(page.begin(), page.end(), std::back_inserter(rows));
        if (last) return rows;
    }
}

// Returns false with failure filled, or true once the file is written in full.
bool TArchiveForm::Export(ArchiveExportKind kind, const std::filesystem::path& file,
                          std::string& failure) {
    failure.clear();
    // A search still waiting for typing to pause is applied first: the export
    // holds what the filters say.
    if (searchPause_->isActive()) {
        searchPause_->stop();
        ApplyFilter();
    }
    // The CSV is written page by page through a QSaveFile.
    if (kind == ArchiveExportKind::Csv) {
        // Page by page into the file: a large archive never sits in memory.
        QSaveFile out(QString::fromStdU16String(file.u16string()));
        if (!out.open(QIODevice::WriteOnly)) {
            failure = out.errorString().toStdString();
            return false;
        }
        const CsvStyle style = CsvStyleOf(
            QLocale(), static_cast<CsvSeparatorChoice>(csvChoice_->currentData().toInt()));
        // The title row is written together with the first page.
        std::string chunk = CsvTitleLine(texts_, style, showingFleet_);
        // Only the last row of the previous page is kept, as the point to continue from.
        std::optional<ArchiveRecordRow> last;
        for (;;) {
            ArchiveError error;
            const auto page = ArchiveRecordsAfter(*archive_, records_->Filter(), records_->Order(),
                                                  last ? &*last : nullptr, kExportPage, error);
            if (error.Failed()) {
                failure = ArchiveErrorText(texts_, error);
                // Cancelling leaves any existing file at the target unchanged.
                out.cancelWriting();
                return false;
            }
            for (const ArchiveRecordRow& r : page)
                chunk += CsvRecordLine(r, texts_, style, showingFleet_);
            // An empty page leaves last as it was, and the length check below then ends the loop.
            if (!page.empty()) last = page.back();
            if (out.write(chunk.data(), static_cast<qint64>(chunk.size())) !=
                static_cast<qint64>(chunk.size())) {
                failure = out.errorString().toStdString();
                out.cancelWriting();
                return false;
            }
            chunk.clear();
            if (static_cast<int>(page.size()) < kExportPage) break;
        }
        // Commit replaces the target with the finished file.
        if (!out.commit()) {
            failure = out.errorString().toStdString();
            return false;
        }
        return true;
    }

    // The other kinds need every row in memory, so they read the records through ShownRecords.
    const std::vector<ArchiveRecordRow> rows = ShownRecords(failure);
    if (!failure.empty()) return false;
    if (rows.empty()) {
        failure = Text(texts_, kArchiveNoRecords);
        return false;
    }
    // These files describe one device. Rows from two serials fail with the count "2" in the
    // message.
    std::set<std::string> serials;
    for (const ArchiveRecordRow& r : rows) serials.insert(r.Serial);
    if (serials.size() != 1) {
        failure = FillFormat(Text(texts_, kArchiveOneDevice), {std::to_string(serials.size())});
        return false;
    }
    TAlcoholInformation info;
    // The device's information comes from the device row with that serial. If no row matches, info
    // keeps its default.
    for (const ArchiveDeviceRow& d : deviceRows_)
        if (d.Serial == *serials.begin()) info = DeviceInformationOf(d);
    const ResultsGrid grid = GridOfRecords(rows, texts_);
    // The current local time is passed to the writers, and the report uses it as its date.
    const std::tm now = LocalNow();
    switch (kind) {
        case ArchiveExportKind::ResultsText:
            return WriteBytes(file, WriteResultsText(grid, info, now), failure);
        case ArchiveExportKind::Workbook: {
            const WorkbookBytes book = WriteResultsWorkbook(grid, info, now);
            if (!book) {
                failure = book.Failure;
                return false;
            }
            return WriteBytes(file, book.Bytes, failure);
        }
        case ArchiveExportKind::Report: {
            ReportContent content;
            content.Device = info;
            content.Grid = grid;
            content.FromFile = false;
            content.Today = now;
            // The path's UTF-8 bytes are copied into the std::string that WritePdfReport takes.
            const std::u8string name = file.u8string();
            return WritePdfReport(std::string(name.begin(), name.end()), content, texts_, failure);
        }
        // CSV returns earlier, so this case only ends the switch.
        case ArchiveExportKind::Csv:
            break;
    }
    return false;
}

// Each kind offers its own file pattern in the dialog. An empty name means the dialog was
// cancelled. The outcome is shown in a message box, with the failure text when writing fails.
void TArchiveForm::ExportClick(ArchiveExportKind kind) {
    QString filter;
    switch (kind) {
        case ArchiveExportKind::Csv:
            filter = QStringLiteral("*.csv");
            break;
        case ArchiveExportKind::Workbook:
            filter = QStringLiteral("*.xlsx");
            break;
        case ArchiveExportKind::ResultsText:
            filter = QStringLiteral("*.txt");
            break;
        case ArchiveExportKind::Report:
            filter = QStringLiteral("*.pdf");
            break;
    }
    const QString name =
        QFileDialog::getSaveFileName(this, Q(Text(texts_, kArchiveCaption)), QString(), filter);
    if (name.isEmpty()) return;
    std::string failure;
    const std::filesystem::path file(name.toStdU16String());
    if (Export(kind, file, failure))
        QMessageBox::information(
            this, windowTitle(),
            Q(FillFormat(Text(texts_, kArchiveWritten), {name.toStdString()})));
    else
        QMessageBox::warning(
            this, windowTitle(),
            Q(FillFormat(Text(texts_, kArchiveNotWritten), {name.toStdString(), failure})));
}

// VerifyFile reads the language tables found in this folder.
void TArchiveForm::SetLanguageFolder(const std::filesystem::path& programFolder) {
    languageFolder_ = programFolder;
}

// The words of the current table and of every language found are collected, so a file written in
// another language can still be read.
ArchiveVerification TArchiveForm::VerifyFile(const std::filesystem::path& file) {
    std::vector<TextTable> languages{texts_};
    if (!languageFolder_.empty()) {
        std::vector<TextTable> found = LanguageTablesIn(languageFolder_);
        std::move(found.begin(), found.end(), std::back_inserter(languages));
    }
    // Downloads are kept in this PC's archive; the fleet's holds no download's rows.
    Archive& local = showingFleet_ && parkedLocal_ ? *parkedLocal_ : *archive_;
    return VerifyResultsFile(local, file, texts_, ShownValueWordsOf(languages));
}

// The verification lines appear in an information box when the file matches and in a warning box
// when it does not.
void TArchiveForm::VerifyClick() {
    const QString filter =
        Q(Text(texts_, kVerifyFileKind)) + QStringLiteral(" (*.csv *.xls *.xlsx *.txt);;* (*)");
    const QString name =
        QFileDialog::getOpenFileName(this, Q(Text(texts_, kVerifyChooseFile)), QString(), filter);
    if (name.isEmpty()) return;
    const ArchiveVerification v = VerifyFile(std::filesystem::path(name.toStdU16String()));
    QStringList lines;
    for (const std::string& line : VerificationLines(texts_, v)) lines << Q(line);
    if (v.Match())
        QMessageBox::information(this, windowTitle(), lines.join('\n'));
    else
        QMessageBox::warning(this, windowTitle(), lines.join('\n'));
}
