// The settings window's archive server address: shown from the settings file,
// kept there under its own section when the field is left, passed on to the
// archiving, and refused (never written) when it holds a password.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <fstream>

#include "archive/ArchiveKeeping.h"
#include "config/Settings.h"
#include "config/ui/SetupUnit.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "support/FileBytes.h"

namespace {

class ArchiveServerField : public WindowFixture {
  protected:
    ArchiveServerField() {
        std::filesystem::create_directories(paths.DataFolder);
        std::ofstream(paths.DataFolder / "settings.ini", std::ios::binary)
            << "[FLASHSUG]\r\n[ArchiveServer]\r\nAddress=host=db1 dbname=fleet\r\n[END]\r\n";
        EXPECT_TRUE(LoadSettings(s, paths.DataFolder));
        form = std::make_unique<TForm2>(s, ports);
        form->CheckArchiveServer = [this](const std::string& address) {
            return ArchiveServerAddressProblem(address, s.Texts);
        };
        form->ArchiveServerChanged = [this](const std::string& address) {
            taken.push_back(address);
        };
        form->show();
    }
    void Enter(const QString& text) {
        form->Edit_ArchiveServer->setFocus();
        form->Edit_ArchiveServer->setText(text);
        emit form->Edit_ArchiveServer->editingFinished();
    }
    std::string File() const { return ReadBytes(paths.DataFolder / "settings.ini"); }

    std::unique_ptr<TForm2> form;
    std::vector<std::string> taken;
};

TEST_F(ArchiveServerField, TheFieldShowsTheSettingAndANewAddressIsKeptAndPassedOn) {
    EXPECT_EQ(form->Edit_ArchiveServer->text(), "host=db1 dbname=fleet");
    EXPECT_EQ(form->Label_ArchiveServer->text(), "Archive server:");

    Enter("postgresql://tester@db2.example:5433/fleet?sslmode=require");
    EXPECT_EQ(File(),
              "[FLASHSUG]\r\n[ArchiveServer]\r\n"
              "Address=postgresql://tester@db2.example:5433/fleet?sslmode=require\r\n[END]\r\n");
    EXPECT_EQ(taken, std::vector<std::string>{
                         "postgresql://tester@db2.example:5433/fleet?sslmode=require"});
    EXPECT_EQ(ArchiveServerSetting(s.SettingsFile),
              "postgresql://tester@db2.example:5433/fleet?sslmode=require");
    EXPECT_FALSE(form->Label_ArchiveServerProblem->isVisible());

    Enter("");  // no server
    EXPECT_EQ(ArchiveServerSetting(s.SettingsFile), "");
    EXPECT_EQ(taken.back(), "");
}

TEST_F(ArchiveServerField, AnAddressWithAPasswordIsRefusedAndNeverWritten) {
    const std::string before = File();
    for (const char* address :
         {"postgresql://tester:Secret42@db2/fleet", "host=db2 dbname=fleet password=Secret42"}) {
        Enter(QString::fromLatin1(address));
        EXPECT_EQ(File(), before) << address;
        EXPECT_TRUE(taken.empty()) << address;
        EXPECT_TRUE(form->Label_ArchiveServerProblem->isVisible()) << address;
        const QString problem = form->Label_ArchiveServerProblem->text();
        EXPECT_TRUE(problem.contains("password file")) << problem.toStdString();
        EXPECT_FALSE(problem.contains("Secret42")) << problem.toStdString();
    }
}

}  // namespace
