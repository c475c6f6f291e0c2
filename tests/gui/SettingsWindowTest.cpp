/*
 * Tests the settings window TForm2, built over the fixture's settings s and port list ports. It
 * checks the captions and help text taken from the installed language file, which of the three
 * pages a click in the tree shows, and how the check boxes and the language box write a choice
 * into s and into settings.ini in the data folder. Each test builds its own form after SetUp has
 * loaded the texts; a test that needs another language or settings file writes it first and loads
 * again. Save failures are read from ui.Log(), cleared after the form is built so only the step
 * under test counts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <fstream>

#include "config/Languages.h"
#include "config/Settings.h"
#include "config/ui/SetupUnit.h"
#include "core/Utf8Path.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "support/FileBytes.h"

namespace {

class SettingsWindowTest : public WindowFixture {
  protected:
    // An ASSERT failing inside SetUp stops the test before its body runs, so no test builds a form
    // without its texts.
    void SetUp() override {
        InstallFiles();
        ASSERT_TRUE(LoadTextTable(s.Texts, paths.ProgramFolder));
    }

    // Which of the three pages can be seen.
    static std::vector<bool> Shown(const TForm2& form) {
        // isVisibleTo asks relative to the form, so the answer does not depend on the form itself
        // being on screen.
        return {form.Page1_DefaultSetup->isVisibleTo(&form),
                form.Page2_UpdateCode->isVisibleTo(&form), form.Page3_Help->isVisibleTo(&form)};
    }

    static void ClickNode(TForm2& form, int node) {
        QTreeWidgetItem* item = form.TreeView1->topLevelItem(node);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport, at the
        // centre of the node's row.
        ClickAt(form.TreeView1->viewport(), form.TreeView1->visualItemRect(item).center());
    }

    static void ClickBelowNodes(TForm2& form) {
        // The third node is the last one; 40 pixels below its bottom lands on empty tree area
        // where no item is hit.
        const QRect last = form.TreeView1->visualItemRect(form.TreeView1->topLevelItem(2));
        ClickAt(form.TreeView1->viewport(), QPoint(last.center().x(), last.bottom() + 40));
    }
};

TEST_F(SettingsWindowTest, CaptionsComeFromTheForm2MenuSection) {
    TForm2 form(s, ports);
    // The expected words ("Fine", "Back", "Tongue") are the test language's texts, so a caption
    // set in the form instead of read from the file fails here.
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.TreeView1->topLevelItem(0)->text(0), "General");
    EXPECT_EQ(form.TreeView1->topLevelItem(1)->text(0), "Firmware");
    EXPECT_EQ(form.TreeView1->topLevelItem(2)->text(0), "About");
    EXPECT_EQ(form.Button1->text(), "Fine");
    EXPECT_EQ(form.Button2->text(), "Back");
    EXPECT_EQ(form.Label3->text(), "Port");
    EXPECT_EQ(form.Label2->text(), "Speed");
    EXPECT_EQ(form.Label4->text(), "Chip");
    EXPECT_EQ(form.Label5->text(), "Reset Mode");
    EXPECT_EQ(form.Label1->text(), "Copy Code");
    EXPECT_EQ(form.Button3->text(), "Load");
    EXPECT_EQ(form.Label6->text(), "Tongue");
    EXPECT_EQ(form.Edit1->text(), "C:");
    EXPECT_FALSE(form.Button4->isVisibleTo(&form));
    EXPECT_EQ(form.ListBox1->count(), 0);
}

TEST_F(SettingsWindowTest, HelpTextCarriesTheProgramVersion) {
    TForm2 form(s, ports);
    EXPECT_EQ(form.Memo1->toPlainText(),
              "help zero\nhelp one\nhelp two\nhelp three\nVersion 1.0.1.28\nhelp five");
}

// Help lines wider than the memo, the last one the widest, as in the shipped file.
std::string LanguageWithLongHelpLines() {
    // Replaces everything from "[Help]\n" up to, not including, "[MAINWEBSITE]"; both markers must
    // be in kTestLanguage in that order.
    std::string text = kTestLanguage;
    const std::string from = "[Help]\n";
    const auto begin = text.find(from);
    const auto end = text.find("[MAINWEBSITE]");
    text.replace(begin, end - begin,
                 "[Help]\n"
                 "H0=The data manager finds the breathalyser by itself when it is connected.\n"
                 "H1=Download Previous Results reads the test results stored in the device.\n"
                 "H2=Check for Updates and Install brings the firmware of the device up to date.\n"
                 "H3=Reload on the Code File page loads a firmware code file by hand.\n"
                 "H4=Software Version: \n"
                 "H5=Support: https://home.test/a-rather-long-address-of-the-support-page.html\n");
    return text;
}

TEST_F(SettingsWindowTest, HelpPageOpensAtTheStartOfEveryLineWithTheVersionLineInView) {
    // SetUp already loaded the default texts, so the changed file is installed and the table
    // loaded again before the form is made.
    InstallFiles(LanguageWithLongHelpLines());
    ASSERT_TRUE(LoadTextTable(s.Texts, paths.ProgramFolder));
    TForm2 form(s, ports);
    form.show();
    ClickNode(form, 2);
    QPlainTextEdit* memo = form.Memo1;
    ASSERT_TRUE(PollUntil([&] { return memo->isVisible(); }));
    // Lets pending layout and scroll updates run so the scroll bars and cursor rectangles below
    // are measured after the page has settled.
    QCoreApplication::processEvents();

    // The lines are wider than the memo, so the bar can scroll; it stands at the left.
    EXPECT_GT(memo->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo->textCursor().position(), 0);

    // The first character of the first line and the whole version line lie inside
    // the visible part of the memo.
    const QRect visible = memo->viewport()->rect();
    QTextCursor at(memo->document());
    EXPECT_TRUE(visible.contains(memo->cursorRect(at).center()));
    // Block 4 is the fifth line, the H4 text with the version appended.
    const QTextBlock version = memo->document()->findBlockByNumber(4);
    ASSERT_EQ(version.text(), "Software Version: 1.0.1.28");
    at.setPosition(version.position());
    EXPECT_TRUE(visible.contains(memo->cursorRect(at).center()));
    // QTextBlock::length counts the block separator, so position + length - 1 is the end of the
    // text: for the 26-character version line, position + 26, just after the final "8".
    at.setPosition(version.position() + version.length() - 1);
    EXPECT_TRUE(visible.contains(memo->cursorRect(at).center()));
}

TEST_F(SettingsWindowTest, PortBoxListsTheMachinesPortsAndLanguageBoxTheFilesLanguage) {
    // Set before the form is built, since the port box is filled at creation.
    ports.names = {"/dev/ttyUSB0", "/dev/ttyACM1"};
    TForm2 form(s, ports);
    ASSERT_EQ(form.ComboBox_COMPORT->count(), 2);
    EXPECT_EQ(form.ComboBox_COMPORT->itemText(0), "/dev/ttyUSB0");
    EXPECT_EQ(form.ComboBox_COMPORT->itemText(1), "/dev/ttyACM1");
    ASSERT_EQ(form.ComboBox_Language->count(), 1);
    // Only the installed test language file lies beside the program, so the box has a single
    // entry.
    EXPECT_EQ(form.ComboBox_Language->itemText(0), "Testish");
    EXPECT_EQ(form.ComboBox_Language->currentText(), "Testish");
}

TEST_F(SettingsWindowTest, WithoutSerialPortsThePortBoxIsEmpty) {
    TForm2 form(s, ports);
    EXPECT_EQ(form.ComboBox_COMPORT->count(), 0);
}

TEST_F(SettingsWindowTest, AtCreationTheGeneralPageLiesOnTop) {
    TForm2 form(s, ports);
    EXPECT_EQ(form.VisiblePage(), 0);
}

TEST_F(SettingsWindowTest, TreeClicksShowExactlyOnePage) {
    TForm2 form(s, ports);
    form.show();
    ClickNode(form, 1);
    // Each click leaves exactly one page visible, and the order of clicks shows that a page can be
    // left and come back.
    EXPECT_EQ(Shown(form), (std::vector<bool>{false, true, false}));
    ClickNode(form, 0);
    EXPECT_EQ(Shown(form), (std::vector<bool>{true, false, false}));
    ClickNode(form, 2);
    EXPECT_EQ(Shown(form), (std::vector<bool>{false, false, true}));
    ClickNode(form, 1);
    EXPECT_EQ(form.VisiblePage(), 1);
}

TEST_F(SettingsWindowTest, ARightClickSelectsANodeButKeepsThePage) {
    TForm2 form(s, ports);
    form.show();
    ClickNode(form, 2);
    QTreeWidgetItem* codeFile = form.TreeView1->topLevelItem(1);
    // A right click moves the current item to node 1, yet page 3 stays visible.
    ClickAt(form.TreeView1->viewport(), form.TreeView1->visualItemRect(codeFile).center(),
            Qt::RightButton);
    EXPECT_EQ(form.TreeView1->currentItem(), codeFile);
    EXPECT_EQ(Shown(form), (std::vector<bool>{false, false, true}));
}

TEST_F(SettingsWindowTest, AClickWithNoNodeSelectedShowsHelp) {
    TForm2 form(s, ports);
    form.show();
    ClickNode(form, 0);
    // With no selection, a click on empty tree area still leads to the help page.
    form.TreeView1->clearSelection();
    ClickBelowNodes(form);
    EXPECT_EQ(Shown(form), (std::vector<bool>{false, false, true}));
}

TEST_F(SettingsWindowTest, OkAndCancelOnlyHideTheWindow) {
    TForm2 form(s, ports);
    for (QPushButton* button : {form.Button1, form.Button2}) {
        // Shown again each round, since the previous button hid it.
        form.show();
        // Index 3 of the speed box is "19200"; the choice survives hiding.
        form.ComboBox_BAUDRATE->setCurrentIndex(3);
        button->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.ComboBox_BAUDRATE->currentText(), "19200");  // kept while hidden
    }
}

// The switch for the device-information request after a connect shows the
// setting read at start-up, and a click changes it at once and in the file.
TEST_F(SettingsWindowTest, TheInformationRequestBoxShowsTheSettingAndAClickKeepsIt) {
    std::filesystem::create_directories(paths.DataFolder);
    // Written in binary so the \r\n line ends stay exactly as given for the byte comparison below.
    std::ofstream(paths.DataFolder / "settings.ini", std::ios::binary)
        << "[FLASHSUG]\r\n[Connect]\r\nAskDeviceInformation=false\r\n[END]\r\n";
    ASSERT_TRUE(LoadSettings(s, paths.DataFolder));
    TForm2 form(s, ports);
    form.show();
    ui.Clear();  // what the firmware load at creation said
    ASSERT_TRUE(form.CheckBox_AskInfo->isVisible());
    EXPECT_FALSE(form.CheckBox_AskInfo->isChecked());
    EXPECT_EQ(form.CheckBox_AskInfo->text(),
              "Ask a connected breathalyser for its calibration (badge in the title bar)");
    EXPECT_TRUE(ReadBytes(paths.DataFolder / "settings.ini").find("=false") != std::string::npos)
        << "showing the setting writes nothing";

    // A real mouse click near the left edge at half height, so the toggle goes through the
    // widget's own click handling.
    ClickAt(form.CheckBox_AskInfo, QPoint(6, form.CheckBox_AskInfo->height() / 2));

    EXPECT_TRUE(form.CheckBox_AskInfo->isChecked());
    EXPECT_TRUE(s.AskInfoOnConnect.load());
    // The whole file is compared: only the value changes, sections and line ends are kept.
    EXPECT_EQ(ReadBytes(paths.DataFolder / "settings.ini"),
              "[FLASHSUG]\r\n[Connect]\r\nAskDeviceInformation=true\r\n[END]\r\n");
    EXPECT_TRUE(ui.Log().empty());
}

// Fleet mode is off unless the settings file says otherwise; a click turns it
// on at once and keeps it in the file.
TEST_F(SettingsWindowTest, TheFleetModeBoxIsOffByDefaultAndAClickKeepsIt) {
    std::filesystem::create_directories(paths.DataFolder);
    std::ofstream(paths.DataFolder / "settings.ini", std::ios::binary) << "[FLASHSUG]\r\n[END]\r\n";
    // Set true before loading to show that a file without a [FleetMode] section turns it off.
    s.FleetMode = true;
    ASSERT_TRUE(LoadSettings(s, paths.DataFolder));
    TForm2 form(s, ports);
    form.show();
    ui.Clear();
    ASSERT_TRUE(form.CheckBox_FleetMode->isVisible());
    EXPECT_FALSE(form.CheckBox_FleetMode->isChecked());
    EXPECT_FALSE(s.FleetMode.load());
    EXPECT_EQ(form.CheckBox_FleetMode->text(), "Download every breathalyser when it is connected");

    ClickAt(form.CheckBox_FleetMode, QPoint(6, form.CheckBox_FleetMode->height() / 2));

    EXPECT_TRUE(form.CheckBox_FleetMode->isChecked());
    EXPECT_TRUE(s.FleetMode.load());
    // The save adds a [FleetMode] section before [END].
    EXPECT_EQ(ReadBytes(paths.DataFolder / "settings.ini"),
              "[FLASHSUG]\r\n[FleetMode]\r\nDownloadEveryDevice=true\r\n[END]\r\n");
    EXPECT_TRUE(ui.Log().empty());
}

TEST_F(SettingsWindowTest, ASwitchThatCannotBeKeptSaysSoInTheLogAndStillHoldsForThisRun) {
    ASSERT_TRUE(LoadSettings(s, paths.DataFolder));
    const auto file = paths.DataFolder / "settings.ini";
    // settings.ini is replaced by a folder of that name, so writing the file fails.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");  // a folder of that name
    TForm2 form(s, ports);
    ui.Clear();  // what the firmware load at creation said
    // The switch starts checked here, so unchecking it below is a change that goes through the
    // save path.
    ASSERT_TRUE(form.CheckBox_AskInfo->isChecked());

    // Set from code rather than clicked: the save follows the state change, not only a mouse
    // click.
    form.CheckBox_AskInfo->setChecked(false);

    EXPECT_FALSE(s.AskInfoOnConnect.load());
    ASSERT_EQ(ui.Log().size(), 1u);
    EXPECT_EQ(
        ui.Log()[0].rfind("The setting could not be saved to " + Utf8FromPath(file) + ": ", 0), 0u)
        << ui.Log()[0];
}

// The test language with the two texts of the language choice.
std::string LanguageWithChoiceTexts() {
    std::string language = kTestLanguage;
    // 11 is the length of "L0=Testish\n"; L1 is the hint text and L2 the failure message with the
    // path and the reason in its two %s.
    language.replace(language.find("L0=Testish\n"), 11,
                     "L0=Testish\nL1=From the next start.\nL2=Not kept in %s: %s\n");
    return language;
}

// The language box lists every language file beside the program by its own
// name, the one in use selected; choosing another keeps it in the settings
// file for the next start and says so.
TEST_F(SettingsWindowTest, LanguageBoxListsTheLanguageFilesAndKeepsTheChoice) {
    // Both extra files start with a UTF-8 byte order mark; the file ending in "~" is not a
    // language file and must not be listed.
    WriteProgramFile("languages.es.ini",
                     "\xEF\xBB\xBF[Language]\r\nL0=Espa\xC3\xB1ol\r\n[END]\r\n");
    WriteProgramFile("languages.de.ini", "\xEF\xBB\xBF[Language]\r\nL0=Deutsch\r\n[END]\r\n");
    WriteProgramFile("languages.de.ini~", "[Language]\r\nL0=Backup\r\n");
    InstallFiles(LanguageWithChoiceTexts());
    ASSERT_TRUE(LoadTextTable(s.Texts, paths.ProgramFolder));
    ASSERT_TRUE(LoadSettings(s, paths.DataFolder));
    // The form needs the program folder to find the language files and the code "en" to know which
    // one is in use.
    s.ProgramFolder = paths.ProgramFolder;
    s.LanguageCode = "en";
    TForm2 form(s, ports);
    form.show();
    ui.Clear();  // what the firmware load at creation said
    QComboBox* box = form.ComboBox_Language;

    QStringList listed;
    for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
    // The language in use comes first, then the others, here Deutsch before Español.
    EXPECT_EQ(listed, (QStringList{"Testish", "Deutsch", QString::fromUtf8("Espa\xC3\xB1ol")}));
    EXPECT_EQ(box->currentText(), "Testish");
    EXPECT_FALSE(form.Label_LanguageHint->isVisible());
    // Until the user chooses, no choice is written.
    EXPECT_EQ(LoadLanguageChoice(paths.DataFolder / "settings.ini"), "") << "showing is no choice";

    // The user steps down the list with the keyboard: each step is a choice.
    box->setFocus();
    // Two steps down from Testish pass Deutsch and land on Español; each step is saved, so the
    // file ends at "es".
    for (int step = 0; step < 2; ++step) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(box, &down);
    }
    EXPECT_EQ(box->currentText(), QString::fromUtf8("Espa\xC3\xB1ol"));
    EXPECT_EQ(LoadLanguageChoice(paths.DataFolder / "settings.ini"), "es");
    EXPECT_TRUE(form.Label_LanguageHint->isVisible());
    EXPECT_EQ(form.Label_LanguageHint->text(), "From the next start.");
    // The choice takes effect only at the next start, so the running language stays "en".
    EXPECT_EQ(s.LanguageCode, "en") << "this run keeps its language";

    // Back to the language in use: kept too, and nothing to wait for.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    // Home goes back to the first entry, the language in use: "en" is saved and the hint hides,
    // since nothing waits for a restart.
    QApplication::sendEvent(box, &home);
    EXPECT_EQ(LoadLanguageChoice(paths.DataFolder / "settings.ini"), "en");
    EXPECT_FALSE(form.Label_LanguageHint->isVisible());
    EXPECT_TRUE(ui.Log().empty());
}

TEST_F(SettingsWindowTest, ALanguageChoiceThatCannotBeKeptSaysSoInTheLog) {
    WriteProgramFile("languages.de.ini", "[Language]\r\nL0=Deutsch\r\n[END]\r\n");
    InstallFiles(LanguageWithChoiceTexts());
    ASSERT_TRUE(LoadTextTable(s.Texts, paths.ProgramFolder));
    ASSERT_TRUE(LoadSettings(s, paths.DataFolder));
    const auto file = paths.DataFolder / "settings.ini";
    std::filesystem::remove(file);
    // A folder in place of settings.ini makes the language save fail.
    std::filesystem::create_directories(file / "inside");  // a folder of that name
    s.ProgramFolder = paths.ProgramFolder;
    s.LanguageCode = "en";
    TForm2 form(s, ports);
    ui.Clear();

    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to run
    // the save as a user choice would.
    form.ComboBox_Language->setCurrentIndex(1);
    emit form.ComboBox_Language->activated(1);

    ASSERT_EQ(ui.Log().size(), 1u);
    // The message follows L2: the file's path in the first %s, then ": " and the reason.
    EXPECT_EQ(ui.Log()[0].rfind("Not kept in " + Utf8FromPath(file) + ": ", 0), 0u) << ui.Log()[0];
}

}  // namespace
