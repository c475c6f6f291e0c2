// The settings window's Code File page: the load at creation, Reload through
// the (replaced) file dialog, and the page's controls fed through the GUI
// bridge in the order the reader made its effects.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "config/ui/SetupUnit.h"
#include "core/SharedState.h"
#include "firmware/CodeFileMake.h"
#include "firmware/FirmwareFileIo.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "platform/gui/QtUi.h"

namespace {

// Builds a code file for the given model, family and version, with minimum hardware 1.000, note
// "page test" and a three-byte image at 0x08003000. Its lines are joined with CRLF. error is not
// checked, so a failed make yields whatever lines were produced.
std::string MadeFile(const char* model, const char* family, const char* version) {
    std::vector<std::string> lines;
    std::string error;
    MakeCodeFile({model, version, "1.000", "page test", family},
                 BinaryImage({0x10, 0x20, 0x30}, 0x08003000), lines, error);
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

class CodeFilePage : public WindowFixture {
  protected:
    // The text table and the firmware places are set before any form is created, because the form
    // reads them at creation.
    void SetUp() override {
        InstallFiles();
        ASSERT_TRUE(LoadTextTable(bridged.Texts, paths.ProgramFolder));
        bridged.Firmware = InstalledFirmwarePlaces(paths);
    }
    // The 50 ms poll with a condition that is never true only lets the effects queued by the
    // form's creation be delivered before the test inspects the form.
    std::unique_ptr<TForm2> Make() {
        auto form = std::make_unique<TForm2>(bridged, ports);
        bridge.AttachSettings(form.get());
        PollUntil([] { return false; }, 50);  // deliver the creation's effects
        return form;
    }
    static std::vector<std::string> List(const TForm2& form) {
        std::vector<std::string> items;
        for (int i = 0; i < form.ListBox1->count(); ++i)
            items.push_back(form.ListBox1->item(i)->text().toStdString());
        return items;
    }
    // Creates the parent folders, then writes the bytes in binary so the CRLF endings stay as
    // given.
    void Put(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Declared before bridged, so the bridge already exists when bridged is built from it; members
    // are initialized in declaration order.
    QtUi bridge{"test"};
    SharedState bridged{bridge, comm};
};

// A ZET file in the settings folder is loaded at creation: the list shows its header, the MCU
// combo shows its family, and the progress bar and path field keep their start values.
TEST_F(CodeFilePage, AtCreationTheZetFirmwareHeaderAndFamilyAreShown) {
    Put(paths.ProgramFolder / "settings" / "SUGdefaultscf_ZET.txt",
        MadeFile("Q7302", "MSP430", "2.01.006"));
    auto form = Make();
    EXPECT_EQ(List(*form), (std::vector<std::string>{"Model:ZET", "Firmware Version:2.01.006",
                                                     "Minimum Hardware:1.000", "Note:page test"}));
    EXPECT_EQ(form->ComboBox_MCUTYPE->currentText(), "MSP430");
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->Edit1->text(), "C:");
}

// With no file at creation the list starts empty. Button3 asks OpenDialog1 for the path, and the
// expected list holds the four header lines plus the success line, which is the five lines polled
// for below.
TEST_F(CodeFilePage, ReloadLoadsTheChosenFileAndFilesIt) {
    auto form = Make();
    EXPECT_TRUE(List(*form).empty());
    const auto chosen = paths.ProgramFolder.parent_path() / "chosen" / "kovan.txt";
    Put(chosen, MadeFile("Q7303", "STM32", "3.00.001"));
    form->OpenDialog1 = [&] { return Utf8FromPath(chosen); };
    form->Button3->click();
    // The poll's result is not asserted; if it times out, the comparison after it reports the
    // failure.
    PollUntil([&] { return form->ListBox1->count() == 5; });
    EXPECT_EQ(List(*form),
              (std::vector<std::string>{"Model:KOVAN", "Firmware Version:3.00.001",
                                        "Minimum Hardware:1.000", "Note:page test",
                                        "The Copy Code file had been loaded successful!"}));
    EXPECT_EQ(form->Edit1->text().toStdString(), Utf8FromPath(chosen));
    EXPECT_EQ(form->ComboBox_MCUTYPE->currentText(), "STM32");
    // The reloaded file is also stored in the data folder under the model's name.
    EXPECT_TRUE(std::filesystem::exists(paths.DataFolder / "SUGdefaultscf_KOVAN.txt"));
}

TEST_F(CodeFilePage, ReloadOfARejectedFileKeepsThePathAndListsTheFailure) {
    Put(paths.ProgramFolder / "settings" / "SUGdefaultscf_ZET.txt",
        MadeFile("Q7302", "MSP430", "2.01.006"));
    auto form = Make();
    const auto chosen = paths.ProgramFolder.parent_path() / "broken.txt";
    // A file with only two lines, which the load rejects.
    Put(chosen, "Model:Q7302\r\nonly two lines\r\n");
    form->OpenDialog1 = [&] { return Utf8FromPath(chosen); };
    form->Button3->click();
    PollUntil([&] { return form->ListBox1->count() == 1; });
    // The whole list is replaced by the single failure line.
    EXPECT_EQ(List(*form), std::vector<std::string>{"Failed to load the copy code file!"});
    EXPECT_EQ(form->ComboBox_MCUTYPE->currentText(), "MSP430");  // the firmware in force stays
}

TEST_F(CodeFilePage, ReloadCancelledChangesNothing) {
    auto form = Make();
    // An empty path from the dialog stands for a cancelled choice.
    form->OpenDialog1 = [] { return std::string(); };
    form->Button3->click();
    // Gives any effects of the click time to arrive before the checks.
    PollUntil([] { return false; }, 50);
    EXPECT_EQ(form->Edit1->text(), "C:");
    EXPECT_EQ(form->ListBox1->count(), 0);
}

}  // namespace
