#pragma once
// The conflicts the archive server holds, in the archive window's fleet view:
// each record that arrived with other values than the server held first, with
// both versions, the PC and site of each, and when each arrived.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveSend.h"
#include "core/TextTable.h"

class QTableWidget;

class TConflictsDialog : public QDialog {
    Q_OBJECT
  public:
    TConflictsDialog(const TextTable& texts, const std::vector<ServerConflict>& conflicts,
                     QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }

  private:
    QTableWidget* table_ = nullptr;
};

// The newest conflicts of the server (of one device when serial is given),
// shown without blocking; a server that cannot be read is said in a box.
TConflictsDialog* OpenConflicts(QWidget* parent, const TextTable& texts, Archive& server,
                                const std::optional<std::string>& serial);
