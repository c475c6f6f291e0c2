#pragma once
// The update history of one device in the archive window: every firmware
// update run, oldest first, with its outcome and failing step, and the code
// file with its SHA-256.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveUpdateHistory.h"
#include "core/TextTable.h"

class QLabel;
class QTableWidget;

class TUpdateHistoryDialog : public QDialog {
    Q_OBJECT
  public:
    TUpdateHistoryDialog(const TextTable& texts, const std::string& serial,
                         const std::vector<ArchiveUpdateRun>& runs, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    QLabel* EmptyLabel() const { return empty_; }

  private:
    QTableWidget* table_ = nullptr;
    QLabel* empty_ = nullptr;
};

// The outcome word of the history in the window's language.
std::string UpdateOutcomeText(const TextTable& texts, const std::string& outcome);

// The history of the chosen device (none: one has to be chosen first, said in
// a box), shown without blocking; an archive that cannot be read is said in a
// box. Returns the dialog shown, or nothing.
TUpdateHistoryDialog* OpenUpdateHistory(QWidget* parent, const TextTable& texts, Archive& archive,
                                        const std::optional<std::string>& serial);
