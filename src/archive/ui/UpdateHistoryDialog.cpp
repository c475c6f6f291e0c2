/*
 * Lists one device's firmware update runs in a read-only table of seven columns: start time, from
 * and to versions, outcome, failed step, code SHA-256 and code file. OpenUpdateHistory first
 * requires a chosen serial, then reads the runs through UpdateHistory. A read failure goes to a
 * warning box; otherwise the dialog opens without blocking. UpdateOutcomeText turns the stored
 * outcome words into the window's language.
 */
#include "archive/ui/UpdateHistoryDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/ArchiveError.h"
#include "archive/UpdateHistoryExport.h"
#include "archive/UpdateHistoryTexts.h"
#include "core/UpdateRunRecord.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Known outcome words map to their translated texts. Any other word is shown exactly as stored, so
// an unexpected outcome still appears.
std::string UpdateOutcomeText(const TextTable& texts, const std::string& outcome) {
    if (outcome == kRunUpdated) return Text(texts, kHistoryUpdated);
    if (outcome == kRunUpdatedInUpdateMode) return Text(texts, kHistoryUpdatedInUpdateMode);
    if (outcome == kRunFailed) return Text(texts, kHistoryFailed);
    if (outcome == kRunInterrupted) return Text(texts, kHistoryInterrupted);
    if (outcome == kRunNoAnswer) return Text(texts, kHistoryNoAnswer);
    return outcome;
}

TUpdateHistoryDialog::TUpdateHistoryDialog(const TextTable& texts, const std::string& serial,
                                           const std::vector<ArchiveUpdateRun>& runs,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName("updateHistory");
    setWindowTitle(Q(FillFormat(Text(texts, kHistoryTitle), {serial})));
    // The column titles are in the same order as the cells of each row below.
    const TextRef columns[] = {kHistoryWhenColumn,    kHistoryFromColumn, kHistoryToColumn,
                               kHistoryOutcomeColumn, kHistoryStepColumn, kHistoryShaColumn,
                               kHistoryCodeFileColumn};
    table_ =
        new QTableWidget(static_cast<int>(runs.size()), static_cast<int>(std::size(columns)), this);
    table_->setObjectName("historyTable");
    QStringList titles;
    for (const TextRef& c : columns) titles << Q(Text(texts, c));
    table_->setHorizontalHeaderLabels(titles);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    int row = 0;
    for (const ArchiveUpdateRun& r : runs) {
        // An empty from-version is shown with the unknown-version text instead of a blank cell.
        const std::string from =
            r.FromVersion.empty() ? Text(texts, kHistoryUnknownVersion) : r.FromVersion;
        // StartedAt is formatted by IsoUtcSeconds; the other cells are the run's stored texts,
        // unchanged apart from the outcome word.
        const std::string cells[] = {IsoUtcSeconds(r.StartedAt),
                                     from,
                                     r.ToVersion,
                                     UpdateOutcomeText(texts, r.Outcome),
                                     r.FailedStep,
                                     r.CodeSha256,
                                     r.CodeFile};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
            table_->setItem(row, c, new QTableWidgetItem(Q(cells[c])));
        ++row;
    }
    table_->resizeColumnsToContents();
    // The empty note is shown only when there are no runs; the table stays in the layout with zero
    // rows.
    empty_ = new QLabel(Q(Text(texts, kHistoryEmptyText)), this);
    empty_->setObjectName("historyEmpty");
    empty_->setVisible(runs.empty());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(table_, 1);
    resize(900, 300);
}

TUpdateHistoryDialog* OpenUpdateHistory(QWidget* parent, const TextTable& texts, Archive& archive,
                                        const std::optional<std::string>& serial) {
    // Without a chosen device nothing is read, and only the hint box appears.
    if (!serial) {
        QMessageBox::information(parent, QString(), Q(Text(texts, kHistoryChooseDeviceText)));
        return nullptr;
    }
    ArchiveError error;
    const auto runs = UpdateHistory(archive, serial, error);
    if (error.Failed()) {
        QMessageBox::warning(parent, QString(), Q(ArchiveErrorText(texts, error)));
        return nullptr;
    }
    // serial was checked above, so dereferencing it here always finds a value.
    auto* dialog = new TUpdateHistoryDialog(texts, *serial, runs, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
