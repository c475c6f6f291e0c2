/*
 * Shows the archive server's conflicts as a read-only table of nine columns. The columns are the
 * device and counter, the test's date and time, and then the value, sender and time received for
 * the version held first and for the one that arrived later. OpenConflicts reads the list through
 * FleetConflicts and reports a read problem in a warning box. Otherwise it opens the dialog
 * without blocking. The constructor only formats the list it is given.
 */
#include "archive/ui/ConflictsDialog.h"

#include <QDateTime>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/ArchiveServerTexts.h"
#include "archive/FleetConflicts.h"
#include "archive/ui/ConflictsTexts.h"

namespace {

// Converts using the explicit length, so any bytes after an embedded NUL are kept.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// How many conflicts the window lists at most (the newest).
constexpr int kListed = 1000;

// Gives the shown result, followed by the raw reading filled into kFleetConflictRaw when the side
// has one; a side without a reading shows the result alone.
QString Value(const TextTable& texts, const ConflictSide& side) {
    QString value = Q(side.ShownResult);
    if (side.Reading)
        value +=
            ' ' + Q(FillFormat(Text(texts, kFleetConflictRaw), {std::to_string(*side.Reading)}));
    return value;
}

// Gives the PC name followed by its site in brackets.
QString Sender(const ConflictSide& side) {
    return Q(side.PcName) + QStringLiteral(" (") + Q(side.Site) + QStringLiteral(")");
}

// Turns the milliseconds since the epoch into local time, written as ISO 8601 text.
QString When(const ConflictSide& side) {
    return QDateTime::fromMSecsSinceEpoch(side.ReceivedAtMs).toString(Qt::ISODate);
}

}  // namespace

TConflictsDialog::TConflictsDialog(const TextTable& texts,
                                   const std::vector<ServerConflict>& conflicts, QWidget* parent)
    : QDialog(parent) {
    setObjectName("conflicts");
    setWindowTitle(Q(Text(texts, kFleetConflictsTitle)));
    // The titles are in the same order as the cells built below, so changing one list means
    // changing the other.
    const TextRef columns[] = {
        kFleetConflictDevice,  kFleetConflictCounter,   kFleetConflictTest,
        kFleetConflictHeld,    kFleetConflictHeldBy,    kFleetConflictHeldAt,
        kFleetConflictArrived, kFleetConflictArrivedBy, kFleetConflictArrivedAt};
    // The table is sized up front to one row per conflict, and rows are filled in list order.
    table_ = new QTableWidget(int(conflicts.size()), int(std::size(columns)), this);
    table_->setObjectName("conflictsTable");
    QStringList titles;
    for (const TextRef& c : columns) titles << Q(Text(texts, c));
    table_->setHorizontalHeaderLabels(titles);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    int row = 0;
    for (const ServerConflict& c : conflicts) {
        // Builds the test's date and time with every part except the year padded to two digits, so
        // month 3 shows as 03.
        const QString test = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                 .arg(c.Date.Year)
                                 .arg(c.Date.Month, 2, 10, QLatin1Char('0'))
                                 .arg(c.Date.Day, 2, 10, QLatin1Char('0'))
                                 .arg(c.Time.Hour, 2, 10, QLatin1Char('0'))
                                 .arg(c.Time.Mintue, 2, 10, QLatin1Char('0'))
                                 .arg(c.Time.Second, 2, 10, QLatin1Char('0'));
        const QString cells[] = {Q(c.Serial),
                                 QString::number(c.Counter),
                                 test,
                                 Value(texts, c.Held),
                                 Sender(c.Held),
                                 When(c.Held),
                                 Value(texts, c.Sent),
                                 Sender(c.Sent),
                                 When(c.Sent)};
        for (int col = 0; col < int(std::size(cells)); ++col)
            table_->setItem(row, col, new QTableWidgetItem(cells[col]));
        ++row;
    }
    table_->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    resize(1000, 320);
}

TConflictsDialog* OpenConflicts(QWidget* parent, const TextTable& texts, Archive& server,
                                const std::optional<std::string>& serial) {
    ServerProblem problem;
    // Asks for at most kListed conflicts, limited to one device's when serial holds a value.
    const std::vector<ServerConflict> conflicts = FleetConflicts(server, serial, kListed, problem);
    if (problem) {
        QMessageBox::warning(parent, QString(), Q(problem.Detail));
        return nullptr;
    }
    auto* dialog = new TConflictsDialog(texts, conflicts, parent);
    // The dialog deletes itself when closed, so the returned pointer is only good until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
