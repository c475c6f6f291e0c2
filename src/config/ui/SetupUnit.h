#pragma once
// The settings window: a tree of three pages (general serial settings, the
// firmware code file, help). Its boxes are shown only, except the language
// and the device-information switch, which are kept at once; OK and Cancel
// both just hide it. The Code File page is where the firmware code file reader
// shows the current firmware.

#include <QWidget>
#include <functional>
#include <string>

#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "platform/gui/UiTarget.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TForm2 : public QWidget, public SettingsWindowTarget {
    Q_OBJECT
  public:
    // Builds the window (hidden) and runs FormCreate, whose last step loads the
    // firmware of model type 2 (its effects on the Code File page arrive
    // through s.ui once the window is attached to it).
    TForm2(SharedState& s, PortLister& ports, QWidget* parent = nullptr);

    // The file dialog of Reload: the chosen file name (UTF-8), or "" when the
    // user cancels. Replaceable, e.g. by a test that names the file itself.
    std::function<std::string()> OpenDialog1;

    // The archive server address field: CheckArchiveServer says what is wrong
    // with an address ("" nothing; an address with a password is refused and
    // never kept), ArchiveServerChanged gets an address once it is taken (""
    // for none). Replaceable; set by the program entry.
    std::function<std::string(const std::string&)> CheckArchiveServer;
    std::function<void(const std::string&)> ArchiveServerChanged;
    // The site field: ArchiveSiteChanged gets the site once it is kept.
    std::function<void(const std::string&)> ArchiveSiteChanged;

    // SettingsWindowTarget: the Code File page's Ui effects, on the GUI thread.
    void ClearCodeFileList() override;
    void AddCodeFileLine(const std::string& text) override;
    void ShowCodeFileProgress(int value) override;
    void ShowMcuType(const std::string& text) override;

    // The page that lies on top: 0 general, 1 Code File, 2 help.
    int VisiblePage() const;

    QTreeWidget* TreeView1 = nullptr;
    QGroupBox* Page1_DefaultSetup = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox_COMPORT = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox_BAUDRATE = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox_MCUTYPE = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox_REST = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* ComboBox_Language = nullptr;
    // Whether a connected device is asked for its information (the calibration
    // badge); kept in the user's settings file at once, unlike the boxes above.
    QCheckBox* CheckBox_AskInfo = nullptr;
    // The shared archive server's address, kept in the settings file when it
    // is left; what is wrong with it is said below it.
    QLabel* Label_ArchiveServer = nullptr;
    QLineEdit* Edit_ArchiveServer = nullptr;
    QLabel* Label_ArchiveSite = nullptr;
    QLineEdit* Edit_ArchiveSite = nullptr;
    QLabel* Label_ArchiveServerProblem = nullptr;
    QCheckBox* CheckBox_FleetMode = nullptr;
    // Said when another language than the one in use is chosen: it is kept in
    // the settings file and takes effect at the next start.
    QLabel* Label_LanguageHint = nullptr;
    QGroupBox* Page2_UpdateCode = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* Page3_Help = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormCreate();
    void TreeView1Click();
    void TreeView1DblClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox_AskInfoClick(bool checked);
    // The address field left: the address is checked, kept and passed on.
    void Edit_ArchiveServerExit();
    void Edit_ArchiveSiteExit();
    void CheckBox_FleetModeClick(bool checked);
    void ComboBox_LanguageChange(int index);
    void FormHide() {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildComponents();
    void BuildArchiveServerField(QGridLayout* layout, int& row);
    void ShowArchiveServerSetting();
    void ShowPage(int page);

    SharedState& s_;
    PortLister& ports_;
    std::string archiveServer_;  // the address taken last
    bool rightPress_ = false;    // a right button is down on the tree: it selects, no more
};
