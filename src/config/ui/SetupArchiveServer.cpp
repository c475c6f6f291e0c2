// The settings window's archive server address: a PostgreSQL URL or key=value
// string as --archive takes it, kept under [ArchiveServer] in the user's
// settings file. An address that holds a password is refused and never kept:
// the password belongs in the PostgreSQL password file.

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "config/Settings.h"
#include "config/ui/ArchiveServerSettingTexts.h"
#include "config/ui/SetupUnit.h"
#include "core/TextTable.h"
#include "core/Utf8Path.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

void TForm2::BuildArchiveServerField(QGridLayout* layout, int& row) {
    Label_ArchiveServer = new QLabel(Page1_DefaultSetup);
    Label_ArchiveServer->setObjectName("Label_ArchiveServer");
    Edit_ArchiveServer = new QLineEdit(Page1_DefaultSetup);
    Edit_ArchiveServer->setObjectName("Edit_ArchiveServer");
    Edit_ArchiveServer->setClearButtonEnabled(true);
    Label_ArchiveServer->setBuddy(Edit_ArchiveServer);
    layout->addWidget(Label_ArchiveServer, row, 0);
    layout->addWidget(Edit_ArchiveServer, row++, 1);
    Label_ArchiveServerProblem = new QLabel(Page1_DefaultSetup);
    Label_ArchiveServerProblem->setObjectName("Label_ArchiveServerProblem");
    Label_ArchiveServerProblem->setWordWrap(true);
    Label_ArchiveServerProblem->setStyleSheet(QStringLiteral("color: #a00000;"));
    Label_ArchiveServerProblem->hide();
    layout->addWidget(Label_ArchiveServerProblem, row++, 0, 1, 2);
    connect(Edit_ArchiveServer, &QLineEdit::editingFinished, this, &TForm2::Edit_ArchiveServerExit);
}

void TForm2::ShowArchiveServerSetting() {
    Label_ArchiveServer->setText(Q(Text(s_.Texts, kArchiveServerCaption)));
    const QString hint = Q(Text(s_.Texts, kArchiveServerHint));
    Edit_ArchiveServer->setToolTip(hint);
    Edit_ArchiveServer->setPlaceholderText(
        QStringLiteral("postgresql://user@host:5432/fleet?sslmode=require"));
    if (!s_.SettingsFile.empty()) archiveServer_ = ArchiveServerSetting(s_.SettingsFile);
    Edit_ArchiveServer->setText(Q(archiveServer_));
}

void TForm2::Edit_ArchiveServerExit() {
    const std::string address = Edit_ArchiveServer->text().trimmed().toStdString();
    const std::string problem =
        address.empty() || !CheckArchiveServer ? std::string() : CheckArchiveServer(address);
    Label_ArchiveServerProblem->setText(Q(problem));
    Label_ArchiveServerProblem->setVisible(!problem.empty());
    if (!problem.empty() || address == archiveServer_) return;
    archiveServer_ = address;
    if (!s_.SettingsFile.empty()) {
        const FileWriteResult saved = SaveArchiveServerSetting(s_.SettingsFile, address);
        if (!saved) {
            Label_ArchiveServerProblem->setText(
                Q(FillFormat(Text(s_.Texts, kArchiveServerNotSaved),
                             {Utf8FromPath(s_.SettingsFile) + ": " + saved.Failure})));
            Label_ArchiveServerProblem->show();
        }
    }
    if (ArchiveServerChanged) ArchiveServerChanged(address);
}
