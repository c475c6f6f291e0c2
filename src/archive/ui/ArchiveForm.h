#pragma once
// The archive window: the devices with their calibration badges, the records
// of the chosen devices (or all) with filters, sorted and fetched by the
// database, the chosen record's details, and exports of what is shown.

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveRetention.h"
#include "archive/ArchiveVerify.h"
#include "core/TextTable.h"

class ArchiveRecordsModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

// Which export a button makes.
enum class ArchiveExportKind { Csv, Workbook, ResultsText, Report };

class TArchiveForm : public QWidget {
    Q_OBJECT
  public:
    // The window over an open archive; the calibration badges are counted to today.
    TArchiveForm(const TextTable& texts, std::unique_ptr<Archive> archive,
                 std::chrono::year_month_day today, QWidget* parent = nullptr);
    ~TArchiveForm() override;

    // The window over the local archive of the data folder, or nothing with
    // error set when the archive cannot be opened.
    static std::unique_ptr<TArchiveForm> OpenLocal(const TextTable& texts,
                                                   const std::filesystem::path& dataFolder,
                                                   ArchiveError& error);

    // Reads the device list and the records again.
    void Refresh();

    QStandardItemModel* DeviceModel() const { return devices_; }
    QTableView* DeviceView() const { return deviceView_; }
    ArchiveRecordsModel* RecordsModel() const { return records_; }
    QTableView* RecordsView() const { return recordView_; }
    QString DetailsText() const;
    QString CountText() const;

    // With a shared archive server: a switch between this PC's archive and
    // the fleet on the server (openServer opens the server's archive, or gives
    // nothing and says why), and "Send now" (sendNow). Empty functions hide
    // both. While the fleet is shown the local archive stays open.
    using ServerOpener = std::function<std::unique_ptr<Archive>(std::string& problem)>;
    void SetServer(ServerOpener openServer, std::function<void()> sendNow);
    // Shows the local archive at once. The fleet on the server is shown once
    // the server has answered a first connection, tried on a thread of its own:
    // a server that does not answer does not hold up the window (the count line
    // says it is connecting, and the switch waits). The window's own connection
    // is opened after that answer. When the server cannot be opened the local
    // archive stays and the count line says why.
    void ShowFleet(bool fleet);
    bool ShowingFleet() const { return showingFleet_; }
    // A connection to the server is being tried.
    bool ConnectingToFleet() const { return connecting_; }
    QComboBox* SourceBox() const { return sourceBox_; }
    QPushButton* SendNowButton() const { return sendNowButton_; }
    QPushButton* ConflictsButton() const { return conflictsButton_; }

    // The archive server's address ("" none): records it does not hold are
    // deleted only when the user asks for that explicitly.
    void SetArchiveServerAddress(const std::string& server) { retentionServer_ = server; }
    // Deletes the scope's records from this PC's archive (never from the fleet
    // on the server), asking confirm twice (each question's text; false
    // stops, and nothing is deleted). The answer to show, "" when stopped.
    using Confirm = std::function<bool(const std::string& question)>;
    std::string DeleteRecords(const RetentionScope& scope, bool includeUnsent,
                              const Confirm& confirm);

    // Writes the records shown (device choice and filters, in the shown order)
    // to file; false with why in failure. Every kind but Csv needs the records
    // of one device.
    bool Export(ArchiveExportKind kind, const std::filesystem::path& file, std::string& failure);

    // The folder whose language files a results file to verify may have been
    // saved in (the program's); without it only this window's language and
    // the built-in words are known.
    void SetLanguageFolder(const std::filesystem::path& programFolder);
    // A results file against this PC's archive (also while the fleet is
    // shown): what "Verify a results file…" shows in its box.
    ArchiveVerification VerifyFile(const std::filesystem::path& file);
    QPushButton* VerifyButton() const { return verifyButton_; }

  private:
    void BuildWindow();
    void BuildServerControls(QHBoxLayout* status);
    void FleetAnswered(bool reached, const std::string& problem);
    void ShowChoice();
    void UseArchive(std::unique_ptr<Archive> archive);
    void LoadDevices();
    void LoadSites();
    void ApplyFilter();
    void ShowDetails();
    void ExportClick(ArchiveExportKind kind);
    void DeleteClick();
    QPushButton* BuildDeleteButton();
    std::optional<std::string> ChosenSerial() const;
    // Marks the fleet's devices that have conflicts and shows the number on
    // the conflicts button (nothing in this PC's archive).
    void ShowConflicts();
    void VerifyClick();
    std::vector<ArchiveRecordRow> ShownRecords(std::string& failure);

    const TextTable& texts_;
    std::unique_ptr<Archive> archive_;
    std::chrono::year_month_day today_;
    std::vector<ArchiveDeviceRow> deviceRows_;
    bool columnsSized_ = false;
    std::unique_ptr<Archive> parkedLocal_;  // the local archive while the fleet is shown
    bool showingFleet_ = false;
    bool connecting_ = false;
    unsigned serverChoice_ = 0;  // counts the servers named by SetServer
    ServerOpener openServer_;
    std::function<void()> sendNow_;
    std::string retentionServer_;
    QComboBox* sourceBox_ = nullptr;
    QPushButton* sendNowButton_ = nullptr;
    // The fleet's conflicts: shown with their number when there are any.
    QPushButton* conflictsButton_ = nullptr;
    QPushButton* verifyButton_ = nullptr;
    std::filesystem::path languageFolder_;

    QStandardItemModel* devices_ = nullptr;
    QTableView* deviceView_ = nullptr;
    ArchiveRecordsModel* records_ = nullptr;
    QTableView* recordView_ = nullptr;
    QCheckBox* fromCheck_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QCheckBox* toCheck_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QComboBox* resultBox_ = nullptr;
    QComboBox* modeBox_ = nullptr;
    QComboBox* unitBox_ = nullptr;
    QComboBox* siteBox_ = nullptr;  // the fleet's sites
    QLineEdit* textEdit_ = nullptr;
    QTimer* searchPause_ = nullptr;  // the free-text search waits for typing to pause
    QComboBox* csvChoice_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
};
