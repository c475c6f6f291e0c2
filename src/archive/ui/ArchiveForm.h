#pragma once
// The archive window: the devices with their calibration badges, the records
// of the chosen devices (or all) with filters, sorted and fetched by the
// database, the chosen record's details, and exports of what is shown.

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveQuery.h"
#include "core/TextTable.h"

class ArchiveRecordsModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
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

    // Writes the records shown (device choice and filters, in the shown order)
    // to file; false with why in failure. Every kind but Csv needs the records
    // of one device.
    bool Export(ArchiveExportKind kind, const std::filesystem::path& file, std::string& failure);

  private:
    void BuildWindow();
    void LoadDevices();
    void ApplyFilter();
    void ShowDetails();
    void ExportClick(ArchiveExportKind kind);
    std::vector<ArchiveRecordRow> ShownRecords(std::string& failure);

    const TextTable& texts_;
    std::unique_ptr<Archive> archive_;
    std::chrono::year_month_day today_;
    std::vector<ArchiveDeviceRow> deviceRows_;
    bool columnsSized_ = false;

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
    QLineEdit* textEdit_ = nullptr;
    QTimer* searchPause_ = nullptr;  // the free-text search waits for typing to pause
    QComboBox* csvChoice_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
};
