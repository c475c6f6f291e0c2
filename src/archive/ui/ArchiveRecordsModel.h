#pragma once
// The archive's records for a table view, read a page at a time as the view
// scrolls: the model holds the rows read so far and asks the database for the
// page after the last of them (never the whole table in memory, and every
// page as quick as the first, also on the archive server). The filter and the
// order are part of the statement: sorting by a column reads again from the
// first page.

#include <QAbstractTableModel>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveQuery.h"
#include "core/TextTable.h"

class ArchiveRecordsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Rows a page holds: a few screens of the view.
    static constexpr int kPageRows = 256;

    ArchiveRecordsModel(Archive& archive, const TextTable& texts, QObject* parent = nullptr);

    // Reads the first page again with filter; false, with the database's words
    // in Failure(), when it cannot be read.
    bool SetFilter(const ArchiveRecordFilter& filter);
    const ArchiveRecordFilter& Filter() const { return filter_; }
    const ArchiveRecordOrder& Order() const { return order_; }
    const std::string& Failure() const { return failure_; }
    // Forgets every row (before the archive it reads from is closed).
    void clear();

    // The columns the view shows (the others are hidden); the site and PC of
    // a record are shown for the fleet on the server.
    static bool Shown(int column, bool fleet = false);
    // The record of a row as the archive's queries give it.
    ArchiveRecordRow RowAt(int row) const;
    // The result of a row (ArchivedResult), as its result column names it.
    std::optional<TestResult> ResultAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    bool Reload();
    // The next page after the rows held; false with failure_ set when it
    // cannot be read.
    bool ReadPage(std::vector<ArchiveRecordRow>& page);

    Archive& archive_;
    const TextTable& texts_;
    ArchiveRecordFilter filter_;
    ArchiveRecordOrder order_;
    std::vector<ArchiveRecordRow> rows_;
    bool atEnd_ = true;
    std::string failure_;
};

// A free text for the eye: valid UTF-8 as it is, every other byte and every
// control character as \xHH, so that no byte is hidden or changed.
QString ShownFreeText(const std::string& bytes);
// The bytes in hex pairs.
QString HexBytes(const std::string& bytes);
