#pragma once
// The archive's records for a table view, fetched lazily from the database a
// block at a time as the view scrolls (never the whole table in memory). The
// filter and the order are part of the statement: sorting by a column asks
// the database again.

#include <QSqlQueryModel>
#include <optional>
#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveQuery.h"
#include "core/TextTable.h"

class ArchiveRecordsModel : public QSqlQueryModel {
    Q_OBJECT
  public:
    ArchiveRecordsModel(Archive& archive, const TextTable& texts, QObject* parent = nullptr);

    // Runs the query again with filter; false, with the database's words in
    // Failure(), when it cannot be run.
    bool SetFilter(const ArchiveRecordFilter& filter);
    const ArchiveRecordFilter& Filter() const { return filter_; }
    const ArchiveRecordOrder& Order() const { return order_; }
    const std::string& Failure() const { return failure_; }

    // The columns the view shows (the others are hidden).
    static bool Shown(int column);
    // The record of a row as the archive's queries give it.
    ArchiveRecordRow RowAt(int row) const;
    // The result of a row (ArchivedResult), as its result column names it.
    std::optional<TestResult> ResultAt(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    bool Reload();

    Archive& archive_;
    const TextTable& texts_;
    ArchiveRecordFilter filter_;
    ArchiveRecordOrder order_;
    std::string failure_;
};

// A free text for the eye: valid UTF-8 as it is, every other byte and every
// control character as \xHH, so that no byte is hidden or changed.
QString ShownFreeText(const std::string& bytes);
// The bytes in hex pairs.
QString HexBytes(const std::string& bytes);
