
#include "app/ui/MainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/ui/AppTexts.h"
#include "app/ui/ArchiveStatusTexts.h"
#include "app/ui/DownloadArchiver.h"
#include "app/ui/StatusLine.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveUpdateHistory.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveWindowTexts.h"
#include "config/FileTexts.h"
#include "config/Startup.h"
#include "core/ServiceArea.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/WebAccess.h"
#include "firmware/FirmwareStore.h"
#include "link/Download.h"
#include "platform/gui/Keyboard.h"
#include "platform/gui/OpenUrl.h"
#include "results/CalibrationStatus.h"
#include "search/FirmwareWiring.h"
#include "search/SearchThreads.h"
#include "search/StatusTexts.h"
#include "search/UpdateConversation.h"

namespace {

constexpr int kClientWidth = 744;
constexpr int kClientHeight = 421;
constexpr int kTitleHeight = 73;
constexpr int kButtonAreaHeight = 39;
constexpr int kProgressHeight = 29;
constexpr int kStatusHeight = 36;  // the status line below the buttons

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::vector<std::string> ItemList(std::span<const std::string_view> items) {
    return {items.begin(), items.end()};
}

}  // namespace

// The pictures live in a resource file of a static library; naming its loader
// keeps the linker from dropping it.
static void LoadPictures() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(brevalon);
        return true;
    }();
    (void)loaded;
}

std::string TServiceArea::Value(const std::string& control) const {
    const auto it = Values.find(control);
    return it == Values.end() ? std::string() : it->second;
}

TServiceArea DesignServiceArea() {
    TServiceArea area;
    auto& v = area.Values;
    auto& items = area.Items;

    // Factory panel.
    v["EditBrAC"] = "2300";
    v["ComboBoxUnit"] = "Per mille";
    items["ComboBoxUnit"] = ItemList(kUnitItems);
    v["EditFlowThreshold"] = "1000";
    v["ComboBoxBrightness"] = "4";
    items["ComboBoxBrightness"] = ItemList(kBrightnessItems);
    v["ComboBoxKeytone"] = "ON";
    items["ComboBoxKeytone"] = ItemList(kKeytoneItems);
    v["ComboBoxLanguage"] = "English";
    items["ComboBoxLanguage"] = ItemList(kLanguageItems);
    v["EditFactoryPassword"] = "8888";
    v["EditPrintOver"] = "0.35";
    v["ComboBox1"] = "OPEN";
    items["ComboBox1"] = ItemList(kStandardItems);
    v["EditSlope"] = "100";
    v["EditBlowThreshold"] = "200";
    v["ComboBox2"] = "UK (England)";
    items["ComboBox2"] = ItemList(kCountryItems);
    v["ComboBoxPrintSetting"] = "Print All";
    items["ComboBoxPrintSetting"] = ItemList(kPrintSettingItems);
    v["ComboBoxDisplayPrior"] = "Y/N Alcohol";
    items["ComboBoxDisplayPrior"] = ItemList(kDisplayPriorItems);
    v["EditPassword"] = "0000";
    v["WriteDefault"] = "Write  Default";
    v["ReadDefault"] = "Read Default";
    v["Button2"] = "Read Status";

    // Delete panel.
    v["EditDelStart"] = "1";
    v["EditDeleteEnd"] = "0";
    v["btn_WatchRecord"] = "Watch Record";
    v["btn_DeleteRecord"] = "Delete Record";
    v["btn_DeleteAll"] = "Delete All";
    v["ProgressBarDelete"] = "0";

    // Serial-number panel.
    v["ModelSN"] = "A000000000";
    v["SensorSN"] = "A000000000";
    v["BitBtn1"] = "Read";
    v["BitBtn2"] = "Write";
    v["Button3"] = "Restore Factory Default";

    // "Default" page: radio settings.
    v["ComboBoxRFFreq"] = "905MHz";
    items["ComboBoxRFFreq"] = ItemList(kRFFreqItems);
    v["ComboBoxRFChannel"] = RFChannelItem(15);
    auto& channels = items["ComboBoxRFChannel"];
    for (unsigned i = 0; i <= 30; ++i) channels.push_back(RFChannelItem(i));
    v["RFadr1"] = "20";
    v["RFadr2"] = "10";
    v["RFadr3"] = "10";
    v["RFadr4"] = "00";

    // "User" page.
    v["EditGreen"] = "0.00";
    v["EditGreenH"] = "0.29";
    v["EditYellow"] = "0.30";
    v["EditYellowH"] = "0.49";
    v["EditRed"] = "0.50";
    v["EditRedH"] = "9.00";
    v["SensorSN2"] = "A000000000";
    v["EditLogo1"] = "BREVALON";
    v["EditLogo2"] = "";
    v["btn_UpdateLED"] = "Update";
    v["EnterFactory"] = "Read";
    v["WriteRFInfor"] = "Write";
    v["Label_Station"] = "Station";
    v["Label_Location"] = "Location";
    v["Label_TestLocation"] = "Test Location";
    v["Label_NameofTester"] = "Name of Tester";
    for (const char* edit : {"Edit_Print1", "Edit_Print2", "Edit_Print3", "Edit_Print4"})
        v[edit] = "";
    v["Btn_PrintInfoRead"] = "Read";
    v["Btn_PrintInfoWrite"] = "Write";

    // "Status" page.
    v["LabelModelName"] = "Model name:";
    v["LabelSoftwareVersion"] = "Software Version:";
    v["LabelHardwareVersion"] = "Hardware Version:";
    v["LabelCalDate"] = "Calibration Date:";
    v["LabelCalError"] = "Calibration Error:";
    v["LabelBolwError"] = "Blow Error:";
    v["LabelMemorySatus"] = "Memory Status";
    v["LabelVoltage"] = "Voltage";
    v["LabelPressure"] = "Pressure:";
    v["LabelTemperature"] = "Temperature:";
    v["Button1"] = "Read";
    v["btn_PrintService"] = "Print Service";
    return area;
}

TForm1::TForm1(SharedState& s, PortLister& ports, const ProgramPaths& paths, SelfUpdate* selfUpdate,
               QWidget* parent)
    : QWidget(parent),
      s_(s),
      ports_(ports),
      paths_(paths),
      auAutoUpgrader1(selfUpdate),
      service_(DesignServiceArea()),
      steps_(ProgramFirmwareSteps(s)),
      fetch_(
          [&s] {
              if (s.web) s.web->CancelDownloads();
          },
          [this](std::function<void()> call) {
              QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
          }) {
    openUrl_ = [](const std::string& address) { OpenUrl(address); };
    steps_.RecordUpdateRun = [&s, folder = paths.DataFolder](const UpdateRunRecord& run) {
        RecordUpdateRunInArchive(s, folder, run);
    };
    LoadPictures();
    BuildComponents();
    FormCreate();
}

TForm1::~TForm1() {
    if (auAutoUpgrader1) auAutoUpgrader1->SetEvents(nullptr);
    StopSearch();
}

void TForm1::BuildComponents() {
    setObjectName("Form1");
    // A tool-window border would keep the program off the task bar on Linux
    // desktops; a normal window with only minimise and close looks the same.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Brevalon® Data Manager"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFixedSize(kClientWidth, kClientHeight + kStatusHeight);
    move(200, 100);

    TitileArea = new QWidget(this);
    TitileArea->setObjectName("TitileArea");
    TitileArea->setGeometry(0, 0, kClientWidth, kTitleHeight);

    SpeedButton1 = new QToolButton(TitileArea);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/brevalon/settings.png")));
    SpeedButton1->setIconSize(QSize(48, 48));
    SpeedButton1->setGeometry(0, 1, 69, 71);
    SpeedButton1->setCursor(Qt::PointingHandCursor);

    SpeedButton2 = new QToolButton(TitileArea);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setIcon(QIcon(QStringLiteral(":/brevalon/support.png")));
    SpeedButton2->setIconSize(QSize(48, 48));
    SpeedButton2->setGeometry(kClientWidth - 73, 1, 73, 71);
    SpeedButton2->setCursor(Qt::PointingHandCursor);

    Image1 = new QLabel(TitileArea);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    // Through QIcon, which takes logo@2x.png on a screen at 200 %.
    Image1->setPixmap(QIcon(QStringLiteral(":/brevalon/logo.png")).pixmap(QSize(320, 64)));
    Image1->setGeometry(69, 0, kClientWidth - 69 - 73, kTitleHeight);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    const int infoHeight = kClientHeight - kTitleHeight - kButtonAreaHeight;
    InformationArea = new QWidget(this);
    InformationArea->setObjectName("InformationArea");
    InformationArea->setGeometry(0, kTitleHeight, kClientWidth, infoHeight);

    Memo1 = new QPlainTextEdit(InformationArea);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(0, 0, kClientWidth, infoHeight - kProgressHeight);

    ProgressBar1 = new QProgressBar(InformationArea);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(0, infoHeight - kProgressHeight, kClientWidth, kProgressHeight);

    btnArea = new QGroupBox(this);
    btnArea->setObjectName("btnArea");
    btnArea->setGeometry(0, kClientHeight - kButtonAreaHeight, kClientWidth, kButtonAreaHeight);

    btnUpdate = new QPushButton(QStringLiteral("Check for Updates and Install"), btnArea);
    btnUpdate->setObjectName("btnUpdate");
    btnUpdate->setGeometry(75, 4, 200, 32);
    btnUpdate->setEnabled(false);
    connect(btnUpdate, &QPushButton::clicked, this, &TForm1::btnUpdateClick);

    btnDownload = new QPushButton(QStringLiteral("Download Previous Results"), btnArea);
    btnDownload->setObjectName("btnDownload");
    btnDownload->setGeometry(452, 4, 200, 32);
    btnDownload->setEnabled(false);
    connect(btnDownload, &QPushButton::clicked, this, &TForm1::btnDownloadClick);

    // Between the two main buttons: the ways to the results window.
    btnResults = new QPushButton(Q(Text(s_.Texts, kShowResultsCaption)), btnArea);
    btnResults->setObjectName("btnResults");
    btnResults->setGeometry(283, 4, 80, 32);
    btnResults->setToolTip(Q(Text(s_.Texts, kShowResultsHint)));
    connect(btnResults, &QPushButton::clicked, this, [this] {
        if (showResults_) showResults_();
    });
    btnOpenResults = new QPushButton(Q(Text(s_.Texts, kOpenResultsCaption)), btnArea);
    btnOpenResults->setObjectName("btnOpenResults");
    btnOpenResults->setGeometry(367, 4, 80, 32);
    btnOpenResults->setToolTip(Q(Text(s_.Texts, kOpenResultsHint)));
    connect(btnOpenResults, &QPushButton::clicked, this, &TForm1::OpenResultsClick);
    AddShortcut(this, QKeySequence::Open, [this] { OpenResultsClick(); });
    btnArchive = new QPushButton(Q(Text(s_.Texts, kArchiveCaption)), btnArea);
    btnArchive->setObjectName("btnArchive");
    btnArchive->setGeometry(656, 4, 80, 32);
    btnArchive->setToolTip(Q(Text(s_.Texts, kArchiveHint)));
    connect(btnArchive, &QPushButton::clicked, this, &TForm1::ArchiveClick);

    StatusLine = new TStatusLine(this);
    StatusLine->setGeometry(0, kClientHeight, kClientWidth, kStatusHeight);
    StatusLine->ShowStatus(s_.Texts, LinkStatus{});

    NamePictureButton(SpeedButton1, "Settings", "Settings: serial ports, firmware code file, help");
    NamePictureButton(SpeedButton2, "Support", "Open the support page in the web browser");
    NamePictureButton(Image1, "Home page", "Open the Brevalon home page in the web browser");

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    CalibrationBadge = new QLabel(TitileArea);
    CalibrationBadge->setObjectName("CalibrationBadge");
    CalibrationBadge->hide();

    BootDelayTimer = new QTimer(this);
    BootDelayTimer->setSingleShot(true);
    connect(BootDelayTimer, &QTimer::timeout, this, &TForm1::BootDelayTimerTimer);
}

void TForm1::FormCreate() {
    // The program's own update check; it runs in the background and never
    // holds up the start.
    if (auAutoUpgrader1) {
        auAutoUpgrader1->SetEvents(this);
        auAutoUpgrader1->CheckUpdate(true);
    }
    s_.FirmwareFetched.store(false);

    const StartupResult loaded = LoadConfiguration(s_, paths_);
    if (loaded.LanguageLoaded) {
        ApplyMenuTexts();
    } else {
        s_.ui.Beep();
        const std::string problem = LanguageFileProblemText(s_.Texts, paths_, loaded);
        s_.ui.MessageBox(problem.empty() ? kLanguageFileMissing : problem);
        terminateRequested_ = true;
    }
    if (!loaded.ModelLoaded) {
        s_.ui.Beep();
        const std::string problem = ModelFileProblemText(s_.Texts, paths_, loaded);
        s_.ui.MessageBox(problem.empty() ? kModelFileMissing : problem);
        terminateRequested_ = true;
    }
    if (terminateRequested_) close();

    btnUpdate->setEnabled(false);
    btnDownload->setEnabled(false);
    BootDelayTimer->start(1500);
}

void TForm1::SetResultsActions(std::function<void()> show, std::function<void()> open) {
    showResults_ = std::move(show);
    openResults_ = std::move(open);
}

void TForm1::ShowLinkStatus(const LinkStatus& status) {
    StatusLine->ShowStatus(s_.Texts, status);
    // The search steps the progress bar as it goes; the status line says so
    // in words, so the bar is drawn empty meanwhile and never looks like a
    // download that starts over.
    ShowSearchStepping(ProgressBar1, status.State == LinkState::Searching);
    // A device that waits in its update mode after a No is updated from the
    // button; once it has gone the button is off again, as while searching.
    const bool waiting = status.State == LinkState::WaitingInUpdateMode;
    if (waiting)
        btnUpdate->setEnabled(true);
    else if (waitingInUpdateMode_ && status.State == LinkState::Searching)
        btnUpdate->setEnabled(false);
    waitingInUpdateMode_ = waiting;
}

void TForm1::ApplyMenuTexts() {
    setWindowTitle(Q(Text(s_.Texts, kMainCaption)));
    btnUpdate->setText(Q(Text(s_.Texts, kUpdateButtonCaption)));
    btnDownload->setText(Q(Text(s_.Texts, kDownloadButtonCaption)));
    btnResults->setText(Q(Text(s_.Texts, kShowResultsCaption)));
    btnResults->setToolTip(Q(Text(s_.Texts, kShowResultsHint)));
    btnOpenResults->setText(Q(Text(s_.Texts, kOpenResultsCaption)));
    btnOpenResults->setToolTip(Q(Text(s_.Texts, kOpenResultsHint)));
    btnArchive->setText(Q(Text(s_.Texts, kArchiveCaption)));
    btnArchive->setToolTip(Q(Text(s_.Texts, kArchiveHint)));
}

void TForm1::BootDelayTimerTimer() {
    BootDelayTimer->stop();
    s_.SearchTrigger.store(0);
    SearchDeviceTask = std::make_unique<SearchThreads>(s_, ports_, *clock_, steps_);
    // A connected device is asked for its information once, for the badge.
    SearchDeviceTask->SetAskInfoOnConnect(true);
    // Fleet mode, when the user's switch is on: every device downloaded as it connects.
    SearchDeviceTask->SetFleetDownloads(true);
    // The button shows what its check found and asks before the device is touched.
    SearchDeviceTask->Conversation().SetUpdateAsk(UpdateAsk::AskFirst);
    SearchDeviceTask->Start();
    Timer1->start();
    // On a thread of its own: the window keeps answering while a slow server
    // sends, and closing it ends the download.
    if (!s_.FirmwareFetched.load() && steps_.UpdateBrevalonfirmwareFromWebsite)
        FetchFirmware([this](bool fetched) { s_.FirmwareFetched.store(fetched); });
}

void TForm1::FetchFirmware(std::function<void(bool)> done) {
    fetch_.Run(steps_.UpdateBrevalonfirmwareFromWebsite, std::move(done));
}

void TForm1::Timer1Timer() {
    if (SearchDeviceTask) SearchDeviceTask->Trigger();
}

void TForm1::btnDownloadClick() {
    ::StartDownload(s_);
}

void TForm1::ArchiveClick() {
    if (!archiveForm_) {
        ArchiveError error;
        archiveForm_ = TArchiveForm::OpenLocal(s_.Texts, paths_.DataFolder, error);
        if (!archiveForm_) {
            s_.ui.MessageBox(ArchiveErrorText(s_.Texts, error));
            return;
        }
        archiveForm_->SetLanguageFolder(s_.ProgramFolder);
    } else {
        archiveForm_->Refresh();
    }
    OfferServerToArchiveWindow();
    archiveForm_->show();
    archiveForm_->raise();
    archiveForm_->activateWindow();
}

void TForm1::AttachArchiver(TDownloadArchiver* archiver) {
    archiver_ = archiver;
    if (!archiver_) return;
    connect(archiver_, &TDownloadArchiver::LogLine, this,
            [this](const QString& line) { AppendLogLine(line.toStdString()); });
    connect(archiver_, &TDownloadArchiver::UnsentChanged, this, [this](int unsent) {
        StatusLine->SetNote(unsent > 0
                                ? QString::fromStdString(FillFormat(
                                      Text(s_.Texts, kWindowUnsentNote), {std::to_string(unsent)}))
                                : QString());
    });
    connect(archiver_, &TDownloadArchiver::Stored, this, [this] {
        if (archiveForm_ && archiveForm_->isVisible() && !archiveForm_->ShowingFleet())
            archiveForm_->Refresh();
    });
}

void TForm1::OfferServerToArchiveWindow() {
    const std::string server = archiver_ ? archiver_->Server() : std::string();
    archiveForm_->SetArchiveServerAddress(server);
    if (server.empty()) {
        archiveForm_->SetServer({}, {});
        return;
    }
    TDownloadArchiver* archiver = archiver_;
    // The texts are copied: the first connection is tried on a thread of its
    // own, which may outlast the window at the end of the program.
    archiveForm_->SetServer(
        [texts = s_.Texts, server](std::string& problem) {
            return OpenServerArchive(server, texts, problem);
        },
        [archiver] { archiver->SendNow(); });
}

void TForm1::OpenResultsClick() {
    // Refused as the device buttons refuse, before the results window shows.
    if (RefusedWhileBusy(s_)) return;
    if (openResults_) openResults_();
}

void TForm1::btnUpdateClick() {
    // Not connected: the device waits in its update mode; the next pass asks
    // about it again.
    if (waitingInUpdateMode_ && SearchDeviceTask) {
        SearchDeviceTask->Conversation().AskAgainInUpdateMode();
        SearchDeviceTask->Trigger();
        return;
    }
    // Every check fetches the firmware list again.
    if (IsBootloaderMode(s_.LinkMode.load()) || !steps_.UpdateBrevalonfirmwareFromWebsite) {
        ::StartUpdate(s_, steps_);
        return;
    }
    // The firmware files are fetched first, without holding up the window;
    // the button goes on with the result once the download has ended.
    if (updateAwaitsFetch_) return;  // clicked again meanwhile
    updateAwaitsFetch_ = true;
    FetchFirmware([this](bool fetched) {
        updateAwaitsFetch_ = false;
        FirmwareSteps afterFetch = steps_;
        afterFetch.UpdateBrevalonfirmwareFromWebsite = [fetched] { return fetched; };
        ::StartUpdate(s_, afterFetch);
    });
}

void TForm1::SpeedButton1Click() {
    if (!form2_) return;
    form2_->move(x() + 50, y() + 20);
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void TForm1::Image1Click() {
    openUrl_(Text(s_.Texts, kHomePageAddress));
}

void TForm1::SpeedButton2Click() {
    openUrl_(Text(s_.Texts, kSupportPageAddress));
}

void TForm1::auAutoUpgrader1NoUpdateAvailable() {
    s_.ui.Beep();
    s_.ui.MessageBox(kNoUpdate);
}

void TForm1::UpdateAvailable(const UpdateInformation& info) {
    std::string text = kUpdateOffered;
    text.replace(text.find("%s"), 2, info.Version);
    text.replace(text.find("%s"), 2, info.Date);
    if (s_.ui.Question(text, false) == Answer::Yes) openUrl_(info.Download);
}

void TForm1::SetUrlOpener(std::function<void(const std::string&)> opener) {
    openUrl_ = std::move(opener);
}

void TForm1::StopSearch() {
    if (Timer1) Timer1->stop();
    if (BootDelayTimer) BootDelayTimer->stop();
    fetch_.Stop();
    if (SearchDeviceTask) {
        SearchDeviceTask->Stop();
        SearchDeviceTask.reset();
    }
}

namespace {

// A programming run is writing the device: connected in its bootloader, with
// no outcome yet and no verified code.
bool ProgrammingRunOn(const SharedState& s) {
    return s.Connected.load() == 1 && s.LinkMode.load() == LinkModes::Bootloader &&
           s.FlashResult.load() == 0 && !s.Boot.ResetSentAfterVerify.load();
}

}  // namespace

void TForm1::closeEvent(QCloseEvent* event) {
    std::string question;
    if (ProgrammingRunOn(s_)) {
        question = Text(s_.Texts, kCloseDuringUpdateText);
    } else if (s_.Connected.load() == 1 &&
               s_.OperationState.load() == OperationStates::RecordDownload) {
        question = Text(s_.Texts, kCloseDuringDownloadText);
    } else if (archiver_ && archiver_->Waiting() > 0) {
        // Downloads the archive could not take yet live in memory only.
        question = FillFormat(Text(s_.Texts, kCloseWithDownloadsHeldText),
                              {std::to_string(archiver_->Waiting())});
    }
    if (!question.empty()) {
        if (s_.ui.Question(question, false) != Answer::Yes) {
            event->ignore();
            return;
        }
        // No new pass: nothing closes, restarts or repeats the run before the
        // program's exit releases the dispatcher and closes the port.
        if (Timer1) Timer1->stop();
    }
    QWidget::closeEvent(event);
    // Closed: a firmware download still running ends now, so that the program can.
    if (event->isAccepted()) fetch_.Cancel();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::AppendLogLine(const std::string& text) {
    // Counted by hand: an empty document cannot tell "no line" from "one empty
    // line", and appendPlainText would fold a leading empty line into the next.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    if (logLineCount_ > 0) cursor.insertBlock();
    cursor.insertText(Q(text));
    ++logLineCount_;
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm1::ReplaceLogLines(const std::vector<std::string>& lines) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) list.append(Q(line));
    Memo1->setPlainText(list.join(QLatin1Char('\n')));
    logLineCount_ = static_cast<int>(lines.size());
}

void TForm1::ShowProgress(int value) {
    // The search steps up to 101; the bar stops at its maximum.
    ProgressBar1->setValue(std::clamp(value, 0, 100));
}

void TForm1::EnableMainButtons(bool enabled) {
    btnUpdate->setEnabled(enabled);
    btnDownload->setEnabled(enabled);
    if (!enabled) UpdateCalibrationBadge(false);  // the link is gone or being handed over
}

void TForm1::AppendServiceLine(const std::string& text) {
    service_.MemoLines.push_back(text);
}

void TForm1::StoreServiceValue(const std::string& control, const std::string& text) {
    service_.Values[control] = text;
    // The device information report fills the serial number box: its
    // calibration values have just been stored.
    if (control == "ModelSN") UpdateCalibrationBadge(true);
}

void TForm1::UpdateCalibrationBadge(bool deviceKnown) {
    if (!deviceKnown) {
        CalibrationBadge->hide();
        return;
    }
    const TAlcoholInformation info = s_.InfoSnapshot();
    const CalibrationStatus status =
        CalibrationStatusOf(info.Cal, info.CalCycle, CalendarDateOf(clock_->Now()));
    const char* background = "#2e7d32";  // green: due later
    if (status.Status == CalibrationStatus::State::DueSoon) background = "#e69500";
    if (status.Status == CalibrationStatus::State::Overdue) background = "#c62828";
    if (status.Status == CalibrationStatus::State::Unknown) background = "#757575";
    CalibrationBadge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 9px;"
                       " padding: 2px 10px; font-weight: bold; }")
            .arg(QLatin1String(background)));
    CalibrationBadge->setProperty("calibrationState", static_cast<int>(status.Status));
    CalibrationBadge->setText(Q(CalibrationStatusText(s_.Texts, status)));
    CalibrationBadge->adjustSize();
    // Bottom right of the title bar, left of the help button and below the logo,
    // so that it never covers a line of the log.
    CalibrationBadge->move(kClientWidth - 73 - CalibrationBadge->width() - 4,
                           kTitleHeight - CalibrationBadge->height() - 3);
    CalibrationBadge->show();
    CalibrationBadge->raise();
}
