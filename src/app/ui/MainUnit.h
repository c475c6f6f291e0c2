#pragma once
// The main window: title strip with the settings button, the logo and the
// support button; the log memo and progress bar; the two main buttons. It also
// carries the hidden service area, kept as data because it is never shown, and
// owns the search thread once the start-up delay has run.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/SelfUpdate.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "platform/SystemClock.h"
#include "platform/gui/UiTarget.h"
#include "search/FirmwareSteps.h"
#include "search/FirmwareWiring.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class SearchThreads;
class TArchiveForm;
class TDownloadArchiver;
class TStatusLine;

// The service area of the main window: the texts of its named controls (edit
// boxes, combo boxes, labels, buttons, the delete progress bar), the item lists
// of its combo boxes and the lines of its service memo. The report handlers
// write into it; nothing shows it.
struct TServiceArea {
    std::map<std::string, std::string> Values;
    std::map<std::string, std::vector<std::string>> Items;
    std::vector<std::string> MemoLines;

    // The control's text, "" for a control the area does not have.
    std::string Value(const std::string& control) const;
};

// The service area with its design values.
TServiceArea DesignServiceArea();

class TForm1 : public QWidget, public MainWindowTarget, public SelfUpdateEvents {
    Q_OBJECT
  public:
    // Builds the window and runs FormCreate: configuration loaded from paths,
    // messages through s.ui, the program's own update check started on
    // selfUpdate (none when it is nullptr). The window is not shown.
    TForm1(SharedState& s, PortLister& ports, const ProgramPaths& paths,
           SelfUpdate* selfUpdate = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The firmware operations of the start-up download, the update button and
    // the search (the program's own unless replaced, e.g. by a test); set before
    // the start-up delay has run.
    void SetFirmwareSteps(FirmwareSteps steps) { steps_ = std::move(steps); }
    // The clock of the update's finishing time (the system's unless replaced).
    void SetClock(Clock& clock) { clock_ = &clock; }

    // The settings window that SpeedButton1 places and shows.
    void SetSettingsWindow(QWidget* form2) { form2_ = form2; }
    // What the buttons to the results do: show the results window, and open a
    // results file into it.
    void SetResultsActions(std::function<void()> show, std::function<void()> open);

    // The archiving of every download: its log lines go to the log, the count
    // of downloads the archive server does not have to the status line, and
    // the archive window gets the server's fleet and "Send now" from it.
    void AttachArchiver(TDownloadArchiver* archiver);

    // True when FormCreate found the language or the model file missing: the
    // program must end once the other windows have been created.
    bool TerminateRequested() const { return terminateRequested_; }

    // Stops both timers, a firmware download still running (it fails at once)
    // and the search thread, which releases the dispatcher thread it runs.
    // Called at exit, before the serial port is shut down.
    void StopSearch();

    // True while a download of firmware files runs (on a thread of its own).
    bool FirmwareDownloadRunning() const { return fetch_.Running(); }

    // The address opener of the logo and the support button (the default
    // browser unless replaced, e.g. by a test).
    void SetUrlOpener(std::function<void(const std::string&)> opener);

    const TServiceArea& ServiceArea() const { return service_; }

    // MainWindowTarget: the Ui effects, on the GUI thread.
    void AppendLogLine(const std::string& text) override;
    void ReplaceLogLines(const std::vector<std::string>& lines) override;
    void ShowProgress(int value) override;
    void EnableMainButtons(bool enabled) override;
    void AppendServiceLine(const std::string& text) override;
    void StoreServiceValue(const std::string& control, const std::string& text) override;
    void ShowLinkStatus(const LinkStatus& status) override;
    QWidget* DialogOwner() override { return this; }

    // SelfUpdateEvents: the end of the program's own update check.
    void NoUpdateAvailable() override { auAutoUpgrader1NoUpdateAvailable(); }
    void UpdateAvailable(const UpdateInformation& info) override;

    // Components.
    QWidget* TitileArea = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QWidget* InformationArea = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* btnArea = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnResults = nullptr;      // shows the results window
    QPushButton* btnOpenResults = nullptr;  // opens a results file into it
    QPushButton* btnArchive = nullptr;      // opens the archive window
    TStatusLine* StatusLine = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* BootDelayTimer = nullptr;
    // The connected device's calibration status, over the top right of the log;
    // hidden until the device has reported its information.
    QLabel* CalibrationBadge = nullptr;

    std::unique_ptr<SearchThreads> SearchDeviceTask;
    std::unique_ptr<TArchiveForm> archiveForm_;
    // The status line says a device waits in its update mode after a No.
    bool waitingInUpdateMode_ = false;

    // Handlers.
    void FormCreate();
    void ApplyMenuTexts();
    void BootDelayTimerTimer();
    void Timer1Timer();
    void btnDownloadClick();
    void btnUpdateClick();
    // "Open File…" and Ctrl+O: a results file into the results window, unless
    // the device is busy ("System is busy!").
    void OpenResultsClick();
    // Opens the local archive in its window, or says why it cannot be opened.
    void ArchiveClick();
    void SpeedButton1Click();
    void Image1Click();
    void SpeedButton2Click();
    void auAutoUpgrader1NoUpdateAvailable();
    // Shows the calibration status of DeviceInfo on the badge, or hides it.
    void UpdateCalibrationBadge(bool deviceKnown);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While the device's flash is being written, or records are arriving, the
    // user is asked first; No keeps the window and the work going. On Yes no
    // new search pass starts, and the program's exit stops the run in order.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildComponents();
    // Runs the download of firmware files, or joins the one running; done gets
    // its result on the GUI thread.
    void FetchFirmware(std::function<void(bool)> done);

    SharedState& s_;
    PortLister& ports_;
    const ProgramPaths paths_;
    SelfUpdate* auAutoUpgrader1 = nullptr;
    QWidget* form2_ = nullptr;
    bool terminateRequested_ = false;
    int logLineCount_ = 0;
    TServiceArea service_;
    std::function<void(const std::string&)> openUrl_;
    std::function<void()> showResults_;
    std::function<void()> openResults_;
    FirmwareSteps steps_;
    BackgroundFetch fetch_;
    bool updateAwaitsFetch_ = false;  // the update button waits for the running download
    SystemClock systemClock_;
    Clock* clock_ = &systemClock_;
    TDownloadArchiver* archiver_ = nullptr;
    // The archive window's server choices from the archiver's address.
    void OfferServerToArchiveWindow();
};
