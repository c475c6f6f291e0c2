// The archive window's deletion of records as data-protection rules require:
// a choice of what to delete, two questions before anything goes, and the
// rule for records the archive server does not hold yet.

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "archive/ArchiveStore.h"
#include "archive/RetentionRun.h"
#include "archive/RetentionTexts.h"
#include "archive/ui/ArchiveForm.h"

namespace {

// Wraps a standard string as a QString for the Qt widgets and message boxes.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The button opens DeleteClick's dialog; the deletion itself runs through DeleteRecords once the
// user has chosen a scope.
QPushButton* TArchiveForm::BuildDeleteButton() {
    auto* button = new QPushButton(Q(Text(texts_, kRetentionButton)), this);
    button->setObjectName("deleteRecords");
    button->setToolTip(Q(Text(texts_, kRetentionButtonHint)));
    connect(button, &QPushButton::clicked, this, &TArchiveForm::DeleteClick);
    return button;
}

// Counts first, then asks, then deletes. A failed count, an empty scope or a "no" at either
// question ends the call before RunRetention, so nothing is deleted.
std::string TArchiveForm::DeleteRecords(const RetentionScope& scope, bool includeUnsent,
                                        const Confirm& confirm) {
    // The fleet on the server is for reading: each PC keeps its own archive.
    if (showingFleet_) return Text(texts_, kRetentionNotInFleet);
    const RetentionRequest request{scope, retentionServer_, includeUnsent};
    // A preview with the same request the deletion uses below, so the numbers in the questions are
    // the records RunRetention will take.
    const RetentionCount count = PreviewRetention(*archive_, request);
    if (count.Error.Failed()) return ArchiveErrorText(texts_, count.Error);
    const std::string what = RetentionScopeText(texts_, scope);
    // With nothing in scope the user is told so, and confirm is never called.
    if (count.Records == 0)
        return FillFormat(Text(texts_, kRetentionNothing), {archive_->Name(), what});
    const std::string records = std::to_string(count.Records);
    std::string first =
        FillFormat(Text(texts_, kRetentionFirstQuestion), {what, archive_->Name(), records});
    // The note on unsent records is added only when the user chose to include them and some exist.
    // For example, 3 unsent records add a paragraph naming 3 and the server.
    if (includeUnsent && count.Unsent > 0)
        first += "\n\n" +
                 FillFormat(Text(texts_, kRetentionUnsentAnyway),
                            {std::to_string(count.Unsent), RetentionServerText(retentionServer_)});
    // An empty answer tells DeleteClick to show no message.
    if (!confirm(first)) return {};
    if (!confirm(FillFormat(Text(texts_, kRetentionSecondQuestion), {records}))) return {};
    const RetentionOutcome outcome = RunRetention(*archive_, request, CurrentOrigin(), texts_);
    std::string answer = RetentionOutcomeText(texts_, request, outcome, archive_->Name());
    if (!outcome.ServerText.empty()) answer = outcome.ServerText + "\n\n" + answer;
    // The lists are read again only after an actual deletion, so the window does not keep showing
    // removed records.
    if (outcome.Outcome == RetentionOutcome::Result::Deleted) Refresh();
    return answer;
}

void TArchiveForm::DeleteClick() {
    const QString title = Q(Text(texts_, kRetentionTitle));
    if (showingFleet_) {
        QMessageBox::information(this, title, Q(Text(texts_, kRetentionNotInFleet)));
        return;
    }
    const std::optional<std::string> serial = ChosenSerial();
    QDialog dialog(this);
    dialog.setObjectName("deleteDialog");
    dialog.setWindowTitle(title);
    auto* before = new QRadioButton(Q(Text(texts_, kRetentionChooseBefore)), &dialog);
    // The date offered by default is one year before today.
    auto* day = new QDateEdit(QDate::currentDate().addYears(-1), &dialog);
    day->setCalendarPopup(true);
    day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* device = new QRadioButton(
        Q(FillFormat(Text(texts_, kRetentionChooseDevice), {serial.value_or("-")})), &dialog);
    // With no device chosen the device option shows "-" and cannot be picked, so reading *serial
    // further down needs a chosen device.
    device->setEnabled(serial.has_value());
    before->setChecked(true);
    auto* unsent = new QCheckBox(Q(Text(texts_, kRetentionIncludeUnsent)), &dialog);
    // The checkbox is hidden when no server address is set, so it stays unchecked and unsent
    // records are never included then.
    unsent->setVisible(!retentionServer_.empty());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(before);
    layout->addWidget(day);
    layout->addWidget(device);
    layout->addWidget(unsent);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;

    RetentionScope scope;
    if (before->isChecked()) {
        const QDate d = day->date();
        scope.Before =
            TDate{d.year(), static_cast<uint8_t>(d.month()), static_cast<uint8_t>(d.day())};
    } else {
        scope.Serial = *serial;
    }
    // Each question defaults to No: a deletion is never one keystroke away.
    const std::string answer =
        DeleteRecords(scope, unsent->isChecked(), [this, &title](const std::string& question) {
            return QMessageBox::question(this, title, Q(question),
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        });
    if (!answer.empty()) QMessageBox::information(this, title, Q(answer));
}
