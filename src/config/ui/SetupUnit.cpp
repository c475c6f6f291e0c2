/*
 * Builds and runs the settings window: a fixed-size tool window with a three-node tree on the left
 * and three overlapping pages on the right, the general settings, the copy-code file and help. The
 * constructor builds the widgets with English captions, then FormCreate replaces them from the
 * loaded text table and fills in values from SharedState. A switch or language change takes effect
 * in SharedState at once and is written to the settings file when one was read, with failures
 * going to the log. The tree's current node picks the page in view, through keyboard moves and
 * through an event filter on its viewport that tells left clicks from right ones.
 */
#include "config/ui/SetupUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/Languages.h"
#include "config/Settings.h"
#include "config/ui/SetupTexts.h"
#include "core/ProgramVersion.h"
#include "core/TextTable.h"
#include "core/Ui.h"
#include "core/Utf8Path.h"
#include "firmware/FirmwareFileIo.h"
#include "firmware/FirmwareStore.h"
#include "platform/gui/Keyboard.h"

namespace {

// Sizes in pixels; the pages take the space to the right of the tree and leave 48 pixels below
// them for the buttons.
constexpr int kClientWidth = 520;
constexpr int kClientHeight = 320;
constexpr int kTreeWidth = 121;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The edit text is set after the items, so it may be a value no item holds.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, const QString& text) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);  // the box's text is kept apart from its items
    box->addItems(items);
    box->setEditText(text);
    return box;
}

}  // namespace

TForm2::TForm2(SharedState& s, PortLister& ports, QWidget* parent)
    : QWidget(parent), s_(s), ports_(ports) {
    // An empty string when the user cancels the dialog; Button3Click returns on that.
    OpenDialog1 = [this] {
        // No filter: code files come with any extension.
        return QFileDialog::getOpenFileName(this).toStdString();
    };
    // BuildComponents must run first: FormCreate sets the texts of and fills the widgets it
    // creates.
    BuildComponents();
    FormCreate();
}

void TForm2::BuildComponents() {
    setObjectName("Form2");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing the settings window does not end the program, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Settings"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order of the three top-level nodes, 0, 1 and 2, is the page order ShowPage uses;
    // FormCreate replaces these names with the loaded texts.
    for (const char* node : {"Setting", "Code File", "Help"})
        new QTreeWidgetItem(TreeView1, QStringList{QString::fromLatin1(node)});
    TreeView1->setGeometry(0, 0, kTreeWidth, kClientHeight);
    // The filter on the viewport sees mouse presses before the tree acts on them, which
    // eventFilter needs to tell a right click from a left one.
    TreeView1->viewport()->installEventFilter(this);

    // With the 520 by 320 client and the 121-pixel tree, each page starts at x 127 and y 4 and is
    // 387 wide and 272 high, above the buttons at y 284.
    const QRect pageRect(kTreeWidth + 6, 4, kClientWidth - kTreeWidth - 12, kClientHeight - 48);
    auto makePage = [&](const char* name) {
        auto* page = new QGroupBox(this);
        page->setObjectName(name);
        page->setGeometry(pageRect);
        page->setAutoFillBackground(true);  // the page on top hides the others
        return page;
    };

    // Help page.
    Page3_Help = makePage("Page3_Help");
    Memo1 = new QPlainTextEdit(Page3_Help);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    (new QVBoxLayout(Page3_Help))->addWidget(Memo1);

    // Code File page.
    Page2_UpdateCode = makePage("Page2_UpdateCode");
    Label1 = new QLabel(QStringLiteral("Load the Copy Code"), Page2_UpdateCode);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit(QStringLiteral("C:"), Page2_UpdateCode);
    Edit1->setObjectName("Edit1");
    Button3 = new QPushButton(QStringLiteral("Reload"), Page2_UpdateCode);
    Button3->setObjectName("Button3");
    ListBox1 = new QListWidget(Page2_UpdateCode);
    ListBox1->setObjectName("ListBox1");
    ProgressBar1 = new QProgressBar(Page2_UpdateCode);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    auto* codeLayout = new QGridLayout(Page2_UpdateCode);
    codeLayout->addWidget(Label1, 0, 0, 1, 2);
    codeLayout->addWidget(Edit1, 1, 0);
    codeLayout->addWidget(Button3, 1, 1);
    codeLayout->addWidget(ListBox1, 2, 0, 1, 2);
    codeLayout->addWidget(ProgressBar1, 3, 0, 1, 2);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);

    // General page.
    Page1_DefaultSetup = makePage("Page1_DefaultSetup");
    const QString automatic = QStringLiteral("Automatic");
    Label3 = new QLabel(QStringLiteral("COM Port"), Page1_DefaultSetup);
    // Port and baud rate start at Automatic; FormCreate replaces the port items with the ports
    // found but keeps the text shown.
    ComboBox_COMPORT = Combo(Page1_DefaultSetup, "ComboBox_COMPORT", {automatic}, automatic);
    Label2 = new QLabel(QStringLiteral("Baud Rate"), Page1_DefaultSetup);
    ComboBox_BAUDRATE = Combo(Page1_DefaultSetup, "ComboBox_BAUDRATE",
                              {automatic, "115200", "57600", "19200", "9600"}, automatic);
    Label4 = new QLabel(QStringLiteral("MCU Type"), Page1_DefaultSetup);
    ComboBox_MCUTYPE =
        Combo(Page1_DefaultSetup, "ComboBox_MCUTYPE", {"STM32", "MSP430", "AT24"}, "STM32");
    Label5 = new QLabel(QStringLiteral("Automatic Reset"), Page1_DefaultSetup);
    ComboBox_REST = Combo(Page1_DefaultSetup, "ComboBox_REST", {automatic, "Manually"}, automatic);
    Label6 = new QLabel(QStringLiteral("Language"), Page1_DefaultSetup);
    // Made editable by Combo and then turned into a plain list, so only an entry that was filled
    // in can be picked; FormCreate fills it.
    ComboBox_Language = Combo(Page1_DefaultSetup, "ComboBox_Language", {}, "English");
    ComboBox_Language->setEditable(false);  // a list of the language files found
    auto* generalLayout = new QGridLayout(Page1_DefaultSetup);
    int row = 0;
    for (auto [label, box] : {std::pair<QLabel*, QComboBox*>{Label3, ComboBox_COMPORT},
                              {Label2, ComboBox_BAUDRATE},
                              {Label4, ComboBox_MCUTYPE},
                              {Label5, ComboBox_REST},
                              {Label6, ComboBox_Language}}) {
        generalLayout->addWidget(label, row, 0);
        generalLayout->addWidget(box, row, 1);
        ++row;
    }
    CheckBox_AskInfo = new QCheckBox(Page1_DefaultSetup);
    CheckBox_AskInfo->setObjectName("CheckBox_AskInfo");
    generalLayout->addWidget(CheckBox_AskInfo, row++, 0, 1, 2);
    connect(CheckBox_AskInfo, &QCheckBox::toggled, this, &TForm2::CheckBox_AskInfoClick);
    CheckBox_FleetMode = new QCheckBox(Page1_DefaultSetup);
    CheckBox_FleetMode->setObjectName("CheckBox_FleetMode");
    generalLayout->addWidget(CheckBox_FleetMode, row++, 0, 1, 2);
    connect(CheckBox_FleetMode, &QCheckBox::toggled, this, &TForm2::CheckBox_FleetModeClick);
    Label_LanguageHint = new QLabel(Page1_DefaultSetup);
    Label_LanguageHint->setObjectName("Label_LanguageHint");
    Label_LanguageHint->setWordWrap(true);
    Label_LanguageHint->hide();
    generalLayout->addWidget(Label_LanguageHint, row++, 0, 1, 2);
    connect(ComboBox_Language, &QComboBox::activated, this, &TForm2::ComboBox_LanguageChange);
    // The archive rows go below the language hint; row then points past them, and that empty row
    // takes all the spare height, keeping the rows at the top of the page.
    BuildArchiveServerField(generalLayout, row);
    generalLayout->setRowStretch(row, 1);
    Label2->setObjectName("Label2");
    Label3->setObjectName("Label3");
    Label4->setObjectName("Label4");
    Label5->setObjectName("Label5");
    Label6->setObjectName("Label6");
    Page1_DefaultSetup->raise();  // at creation all three pages are up, the general one on top
    // The two below it cannot be seen, but would still take the Tab focus;
    // hidden, they look the same and the keyboard stays on the page in view.
    Page2_UpdateCode->hide();
    Page3_Help->hide();
    // The page follows the current node, also when the keyboard moves it; a
    // right-click only selects.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // rightPress_ is set by eventFilter while a right button is down, so a node selected by a
        // right click leaves the page as it is.
        if (!current || rightPress_) return;
        const int index = current->parent() ? current->parent()->indexOfChild(current)
                                            : TreeView1->indexOfTopLevelItem(current);
        // A child node counts by its place under its parent; any index past 1 shows help.
        ShowPage(index == 0 ? 0 : index == 1 ? 1 : 2);
    });
    CloseOnEscape(this);

    const int buttonTop = kClientHeight - 36;
    Button4 = new QPushButton(QStringLiteral("Check to update"), this);
    Button4->setObjectName("Button4");
    Button4->setGeometry(kTreeWidth + 6, buttonTop, 100, 28);
    Button4->hide();  // the program's own update check; out of the user's reach
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(kClientWidth - 190, buttonTop, 85, 28);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(kClientWidth - 95, buttonTop, 85, 28);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::FormCreate() {
    const TextTable& t = s_.Texts;
    TreeView1->topLevelItem(0)->setText(0, Q(Text(t, kSetupNodeSetting)));
    TreeView1->topLevelItem(1)->setText(0, Q(Text(t, kSetupNodeCodeFile)));
    TreeView1->topLevelItem(2)->setText(0, Q(Text(t, kSetupNodeHelp)));
    Button1->setText(Q(Text(t, kSetupOkCaption)));
    Button2->setText(Q(Text(t, kSetupCancelCaption)));
    Label3->setText(Q(Text(t, kSetupPortLabel)));
    Label2->setText(Q(Text(t, kSetupBaudRateLabel)));
    Label4->setText(Q(Text(t, kSetupMcuTypeLabel)));
    Label5->setText(Q(Text(t, kSetupResetLabel)));
    Label1->setText(Q(Text(t, kSetupCopyCodeLabel)));
    Button3->setText(Q(Text(t, kSetupReloadCaption)));
    setWindowTitle(Q(Text(t, kSetupCaption)));
    Label6->setText(Q(Text(t, kSetupLanguageLabel)));
    CheckBox_AskInfo->setText(Q(Text(t, kAskInfoCaption)));
    {
        const QSignalBlocker quiet(CheckBox_AskInfo);  // showing the setting is no change
        CheckBox_AskInfo->setChecked(s_.AskInfoOnConnect.load());
    }
    ShowArchiveServerSetting();
    CheckBox_FleetMode->setText(Q(Text(t, kFleetModeCaption)));
    CheckBox_FleetMode->setToolTip(CheckBox_FleetMode->text());  // whole where the page cuts it
    {
        const QSignalBlocker quiet(CheckBox_FleetMode);
        CheckBox_FleetMode->setChecked(s_.FleetMode.load());
    }

    Memo1->clear();
    const TextRef help[] = {kHelpLine0, kHelpLine1,       kHelpLine2,
                            kHelpLine3, kHelpVersionLine, kHelpLine5};
    for (const TextRef& line : help) {
        std::string text = Text(t, line);
        // The program version is appended to the line whose offset matches kHelpVersionLine's, 4.
        if (line.Offset == kHelpVersionLine.Offset) text += kProgramVersion;
        Memo1->appendPlainText(Q(text));
    }
    // Appending leaves the cursor at the end of the last line, the widest one, and
    // the memo would open scrolled to it; the help is read from its start.
    Memo1->moveCursor(QTextCursor::Start);

    // The text shown is read before the items are replaced with the ports the lister finds and is
    // put back after, so the refill keeps what the box showed.
    const QString portText = ComboBox_COMPORT->currentText();
    ComboBox_COMPORT->clear();
    for (const std::string& port : ports_.GetComPortList()) ComboBox_COMPORT->addItem(Q(port));
    ComboBox_COMPORT->setEditText(portText);

    // Every language file beside the program, by its own name of its language;
    // the one in use is selected. Without a program folder (no start-up ran)
    // the box shows the loaded file's language only.
    {
        const QSignalBlocker quiet(ComboBox_Language);
        ComboBox_Language->clear();
        std::vector<LanguageFile> files;
        if (!s_.ProgramFolder.empty()) files = FindLanguageFiles(s_.ProgramFolder);
        for (const LanguageFile& file : files)
            ComboBox_Language->addItem(Q(file.Name), Q(file.Code));
        // The item data holds the language code, so the file in use is found by its code; when it
        // is not among the files found, the loaded file's own name of its language is put first
        // with that code and selected.
        const int current = ComboBox_Language->findData(Q(s_.LanguageCode));
        if (current >= 0) {
            ComboBox_Language->setCurrentIndex(current);
        } else {
            ComboBox_Language->insertItem(0, Q(Text(t, kLanguageName)), Q(s_.LanguageCode));
            ComboBox_Language->setCurrentIndex(0);
        }
    }
    Label_LanguageHint->setText(Q(Text(t, kLanguageNextStart)));

    LoadFirmwareAtCreation(s_);
}

// Reports the page in view as 0, 1 or 2. When all three pages are visible, the topmost counts:
// raise() moves a widget to the end of its parent's children, so walking them backwards meets the
// top page first. Otherwise the general page wins, then the code file page, and 2 when neither is
// visible.
int TForm2::VisiblePage() const {
    if (Page1_DefaultSetup->isVisibleTo(this) && Page2_UpdateCode->isVisibleTo(this) &&
        Page3_Help->isVisibleTo(this)) {
        // All three are up: the last child in stacking order lies on top.
        for (auto it = children().crbegin(); it != children().crend(); ++it) {
            if (*it == Page1_DefaultSetup) return 0;
            if (*it == Page2_UpdateCode) return 1;
            if (*it == Page3_Help) return 2;
        }
    }
    if (Page1_DefaultSetup->isVisibleTo(this)) return 0;
    if (Page2_UpdateCode->isVisibleTo(this)) return 1;
    return 2;
}

// For 0, 1 or 2 exactly one page is left visible, which keeps the hidden pages out of the Tab
// order.
void TForm2::ShowPage(int page) {
    Page1_DefaultSetup->setVisible(page == 0);
    Page2_UpdateCode->setVisible(page == 1);
    Page3_Help->setVisible(page == 2);
}

// Shows the page of the selected node; with nothing selected index stays -1 and, like any index
// past 1, shows help.
void TForm2::TreeView1Click() {
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    int index = -1;
    if (!selected.isEmpty()) {
        QTreeWidgetItem* node = selected.first();
        index = node->parent() ? node->parent()->indexOfChild(node)
                               : TreeView1->indexOfTopLevelItem(node);
    }
    ShowPage(index == 0 ? 0 : index == 1 ? 1 : 2);
}

void TForm2::TreeView1DblClick() {
    TreeView1Click();
}

// OK and Cancel both only hide the window; hideEvent then runs FormHide.
void TForm2::Button1Click() {
    hide();
}

void TForm2::Button2Click() {
    hide();
}

void TForm2::Button3Click() {
    // The name comes from toStdString as UTF-8 and is turned back into a path with PathFromUtf8;
    // the callback puts the path into Edit1.
    const std::string name = OpenDialog1 ? OpenDialog1() : std::string();
    if (name.empty()) return;
    ReloadCopyCode(s_, PathFromUtf8(name),
                   [this](const std::string& path) { Edit1->setText(Q(path)); });
}

void TForm2::CheckBox_AskInfoClick(bool checked) {
    // In effect from the next connect, whether or not it can be kept.
    s_.AskInfoOnConnect.store(checked);
    if (s_.SettingsFile.empty()) return;  // no settings file read in this run
    const FileWriteResult saved = SaveAskInfoOnConnect(s_.SettingsFile, checked);
    if (saved) return;
    // The two %s are filled in order, the file and then the reason; a text with fewer %s takes
    // only as many values.
    std::string line = Text(s_.Texts, kAskInfoNotSaved);
    for (const std::string& value : {Utf8FromPath(s_.SettingsFile), saved.Failure}) {
        const auto at = line.find("%s");
        if (at == std::string::npos) break;
        line.replace(at, 2, value);
    }
    s_.ui.LogLine(line);
}

void TForm2::CheckBox_FleetModeClick(bool checked) {
    // In effect from the next pass of the search, whether or not it can be kept.
    s_.FleetMode.store(checked);
    if (s_.SettingsFile.empty()) return;  // no settings file read in this run
    const FileWriteResult saved = SaveFleetMode(s_.SettingsFile, checked);
    if (saved) return;
    s_.ui.LogLine(FillFormat(Text(s_.Texts, kAskInfoNotSaved),
                             {Utf8FromPath(s_.SettingsFile), saved.Failure}));
}

// The code comes from the chosen item's data. The hint stays shown while it differs from the
// language loaded at start, so picking the current language again hides it. An entry without a
// code is not saved.
void TForm2::ComboBox_LanguageChange(int index) {
    const std::string code = ComboBox_Language->itemData(index).toString().toStdString();
    Label_LanguageHint->setVisible(code != s_.LanguageCode);
    if (s_.SettingsFile.empty() || code.empty()) return;  // no settings file read in this run
    const FileWriteResult saved = SaveLanguageChoice(s_.SettingsFile, code);
    if (saved) return;
    s_.ui.LogLine(FillFormat(Text(s_.Texts, kLanguageNotSaved),
                             {Utf8FromPath(s_.SettingsFile), saved.Failure}));
}

void TForm2::ClearCodeFileList() {
    ListBox1->clear();
}

void TForm2::AddCodeFileLine(const std::string& text) {
    ListBox1->addItem(Q(text));
}

// Values outside 0 to 100 are clamped to the bar's range, so 130 shows a full bar and -5 an empty
// one.
void TForm2::ShowCodeFileProgress(int value) {
    ProgressBar1->setValue(std::clamp(value, 0, 100));
}

// Set as edit text, so a type that is none of the box's items is shown as it stands.
void TForm2::ShowMcuType(const std::string& text) {
    ComboBox_MCUTYPE->setEditText(Q(text));
}

// A press records whether the right button started the click. On release or double-click only the
// left button changes the page, and a release clears the mark so a later keyboard move changes
// pages again. The base filter returns false, so the tree still gets every event and selects the
// node itself.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == TreeView1->viewport() && type == QEvent::MouseButtonPress)
        rightPress_ = static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    if (watched == TreeView1->viewport() &&
        (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        // Only now is it a mouse event. A right-click only selects the node; the
        // page changes on a left click.
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonRelease)
                TreeView1Click();
            else
                TreeView1DblClick();
        }
        if (type == QEvent::MouseButtonRelease) rightPress_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

// FormHide runs after the base handling on every hide, whether by OK, by Cancel or by closing the
// window.
void TForm2::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FormHide();
}
