// The settings window's archive server address: a PostgreSQL URL or key=value
// string as --archive takes it, kept under [ArchiveServer] in the user's
// settings file. An address that holds a password is refused and never kept:
// the password belongs in the PostgreSQL password file.

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSysInfo>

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

// Adds the server and site rows to the general page's grid, each a label tied to its line edit,
// with a full-width problem line between them that stays hidden until a check or a save fails. row
// is advanced past every row used, so the caller can go on below.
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
    // editingFinished fires on Return or when the field loses focus, so the address is checked and
    // kept once the user leaves it, not on every keystroke.
    connect(Edit_ArchiveServer, &QLineEdit::editingFinished, this, &TForm2::Edit_ArchiveServerExit);

    Label_ArchiveSite = new QLabel(Page1_DefaultSetup);
    Label_ArchiveSite->setObjectName("Label_ArchiveSite");
    Edit_ArchiveSite = new QLineEdit(Page1_DefaultSetup);
    Edit_ArchiveSite->setObjectName("Edit_ArchiveSite");
    Edit_ArchiveSite->setClearButtonEnabled(true);
    Label_ArchiveSite->setBuddy(Edit_ArchiveSite);
    layout->addWidget(Label_ArchiveSite, row, 0);
    layout->addWidget(Edit_ArchiveSite, row++, 1);
    connect(Edit_ArchiveSite, &QLineEdit::editingFinished, this, &TForm2::Edit_ArchiveSiteExit);
}

// Sets the captions and hints and shows the kept values; without a settings file, archiveServer_
// keeps its previous value and that is shown.
void TForm2::ShowArchiveServerSetting() {
    Label_ArchiveServer->setText(Q(Text(s_.Texts, kArchiveServerCaption)));
    const QString hint = Q(Text(s_.Texts, kArchiveServerHint));
    Edit_ArchiveServer->setToolTip(hint);
    Edit_ArchiveServer->setPlaceholderText(
        QStringLiteral("postgresql://user@host:5432/fleet?sslmode=require"));
    if (!s_.SettingsFile.empty()) archiveServer_ = ArchiveServerSetting(s_.SettingsFile);
    Edit_ArchiveServer->setText(Q(archiveServer_));

    Label_ArchiveSite->setText(Q(Text(s_.Texts, kArchiveSiteCaption)));
    // The host name is both the site's placeholder and the hint's %s, so an empty site field shows
    // the name the hint speaks of.
    const QString pcName = QSysInfo::machineHostName();
    Edit_ArchiveSite->setToolTip(
        Q(FillFormat(Text(s_.Texts, kArchiveSiteHint), {pcName.toStdString()})));
    Edit_ArchiveSite->setPlaceholderText(pcName);
    if (!s_.SettingsFile.empty()) Edit_ArchiveSite->setText(Q(ArchiveSiteSetting(s_.SettingsFile)));
}

void TForm2::Edit_ArchiveSiteExit() {
    const std::string site = Edit_ArchiveSite->text().trimmed().toStdString();
    // Nothing is written without a settings file, or when the trimmed text equals what the file
    // already holds.
    if (s_.SettingsFile.empty() || site == ArchiveSiteSetting(s_.SettingsFile)) return;
    const FileWriteResult saved = SaveArchiveSiteSetting(s_.SettingsFile, site);
    // A failed save uses the server's problem line; its one %s is filled with the file and the
    // reason joined by ": ".
    if (!saved) {
        Label_ArchiveServerProblem->setText(
            Q(FillFormat(Text(s_.Texts, kArchiveServerNotSaved),
                         {Utf8FromPath(s_.SettingsFile) + ": " + saved.Failure})));
        Label_ArchiveServerProblem->show();
        return;
    }
    // Listeners hear of a new site only after it has been saved; ArchiveSiteChanged may be unset.
    if (ArchiveSiteChanged) ArchiveSiteChanged(site);
}

// The trimmed address is checked before anything is kept: when CheckArchiveServer returns words,
// they are shown and nothing is saved or announced. An empty address skips the check, so clearing
// the field saves and announces an empty address.
void TForm2::Edit_ArchiveServerExit() {
    const std::string address = Edit_ArchiveServer->text().trimmed().toStdString();
    const std::string problem =
        address.empty() || !CheckArchiveServer ? std::string() : CheckArchiveServer(address);
    Label_ArchiveServerProblem->setText(Q(problem));
    Label_ArchiveServerProblem->setVisible(!problem.empty());
    // The problem line has already been cleared above, so an address equal to the last one kept
    // hides an old problem and stops here.
    if (!problem.empty() || address == archiveServer_) return;
    // Taken as current before the save, so a failed write still changes the address for this run
    // and the listener below is told of it.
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
