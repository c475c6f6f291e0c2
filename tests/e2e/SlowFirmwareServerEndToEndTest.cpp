// A firmware server on the loopback address that sends a byte at a time: the
// window program keeps working with the breathalyser on a pseudo-terminal
// while the start-up download runs, and closing it ends the download;
// brevalon-cli firmware fetch gives up at its deadline with a message.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/ui/MainUnit.h"
#include "e2e/Brevsim.h"
#include "firmware/CodeFile.h"
#include "firmware/CodeFileMake.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "link/ReceiveRing.h"
#include "platform/QtComm.h"
#include "platform/QtPortLister.h"
#include "platform/QtWebAccess.h"
#include "platform/gui/QtUi.h"
#include "results/ui/ViewUnit.h"
#include "search/SearchThreads.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;

// A code file that decodes: model Q7303, firmware 2.01.006 for hardware 1.000, four bytes at the
// start of the STM32 code area, its lines joined with CRLF.
QByteArray KovanCodeFile() {
    std::vector<std::string> lines;
    std::string error;
    MakeCodeFile({"Q7303", "2.01.006", "1.000", "slow server", "STM32"},
                 BinaryImage({1, 2, 3, 4}, 0x08003000), lines, error);
    QByteArray text;
    for (const auto& l : lines) text += QByteArray::fromStdString(l) + "\r\n";
    return text;
}

// A firmware list with one entry, k.txt at url; the CLI's timeout message names that entry.
std::string ListFile(const std::string& url) {
    return "[MAINWEBSITE]\r\nServer\r\nk.txt=" + url + "\r\n[end]\r\n";
}

class SlowServerWindow : public WindowFixture {
  protected:
    SlowServerWindow() {
        // The window reads these settings files from the program folder.
        for (const char* name : {"languages.ini", "model.ini"})
            fs::copy_file(fs::path(BREV_SOURCE_DIR) / "settings" / name,
                          paths.ProgramFolder / "settings" / name);
        state.Firmware = InstalledFirmwarePlaces(paths);
        state.web = &web;
    }
    ~SlowServerWindow() override {
        // The bridge and the search stop before the serial port shuts down. state.web is cleared
        // because web, declared after state, is destroyed before it.
        bridge.Shutdown();
        if (form1) form1->StopSearch();
        serial.Shutdown();
        state.web = nullptr;
    }

    // Declared first, so it is destroyed last, after every member that may still be downloading
    // from it.
    LoopbackHttpServer server;
    QtComm serial;
    QtUi bridge{"Brevalon® Data Manager"};
    SharedState state{bridge, serial};
    QtWebAccess web{[] {
        QtWebAccess::Options o;  // the program's own deadline: minutes for this trickle
        o.AskSystemForConnection = false;
        return o;
    }()};
    std::unique_ptr<QtPortLister> ports;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TViewForm> viewForm;
    // Rejects every message box, so no box waits for a user.
    BoxAnswerer answerer{[](QMessageBox& box) { box.reject(); }};
};

TEST_F(SlowServerWindow, TheDeviceIsFoundAndDownloadedWhileTheFirmwareTricklesInAndClosingEndsIt) {
    // 3000 bytes, one every 100 ms: five minutes of download.
    server.Route("/kovan", {HttpAnswer::Trickle, QByteArray(3000, 'k'), 200, {}, 100});
    WriteProgramFile("website.ini", ListFile(server.Url("/kovan")));
    // Brevsim provides a pseudo-terminal port; an empty name means it did not start.
    Brevsim sim({"--records", "5", "--set", "5"});
    ASSERT_FALSE(sim.Port().isEmpty());
    serial.SetReceiveHandler(
        [this](const uint8_t* buffer, size_t length) { Comm1ReceiveData(state, buffer, length); });
    // The lister offers only brevsim's port, so the search can find nothing else.
    ports = std::make_unique<QtPortLister>(std::vector<std::string>{sim.Port().toStdString()});
    form1 = std::make_unique<TForm1>(state, *ports, paths);
    viewForm = std::make_unique<TViewForm>(state);
    bridge.Attach(form1.get(), viewForm.get());
    form1->show();

    // Called directly instead of waiting for the start-up timer; it starts the search and the
    // start-up firmware download.
    form1->BootDelayTimerTimer();
    ASSERT_TRUE(PollUntil([&] { return form1->btnDownload->isEnabled(); }, 20000))
        << form1->Memo1->toPlainText().toStdString();
    // At one byte every 100 ms the download has minutes left, so it must still be running when the
    // device is found.
    ASSERT_TRUE(form1->FirmwareDownloadRunning());

    form1->btnDownload->click();
    ASSERT_TRUE(PollUntil([&] { return viewForm->isVisible(); }, 30000))
        << form1->Memo1->toPlainText().toStdString();
    EXPECT_EQ(viewForm->Grid().RowCount(), 6);  // the title row and five records
    // Downloading the five records did not wait for the firmware download to finish.
    EXPECT_TRUE(form1->FirmwareDownloadRunning());

    form1->close();
    ASSERT_TRUE(PollUntil([&] { return !form1->FirmwareDownloadRunning(); }, 20000));
    // Closing stopped the download before all 3000 bytes went out, and nothing of it was kept.
    EXPECT_LT(server.Trickled(), 3000);
    EXPECT_FALSE(state.FirmwareFetched.load());
    EXPECT_FALSE(fs::exists(paths.DataFolder / "SUGdefaultscf_KOVAN.txt"));
}

// brevalon-cli installed in a folder of its own, whose list names the server.
TEST(CliFirmwareFetch, ATricklingServerEndsTheFetchWithTheReasonAndExitSeven) {
    LoopbackHttpServer server;
    // A sound code file at 50 bytes a second: several seconds, more than the
    // deadline of 1 s plus its size at 16 KiB/s.
    server.Route("/kovan", {HttpAnswer::Trickle, KovanCodeFile(), 200, {}, 20});
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    ASSERT_TRUE(QDir().mkpath(program + "/settings"));
    // The CLI is copied into a program folder with its settings beside it, so the website.ini it
    // reads is the one naming the loopback server.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(BREV_BIN_DIR "/brevalon-cli"), program + "/brevalon-cli"));
    for (const char* name : {"languages.ini", "model.ini"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(BREV_SOURCE_DIR "/settings/") + name,
                                program + "/settings/" + name));
    std::ofstream((program + "/settings/website.ini").toStdString(), std::ios::binary)
        << ListFile(server.Url("/kovan"));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The data folder under dir is where nothing must be stored.
    env.insert(QStringLiteral("LOCALAPPDATA"), dir.filePath("data"));
    cli.setProcessEnvironment(env);
    // --download-timeout 1 sets the fetch's deadline to 1 s.
    cli.start(program + "/brevalon-cli", {"--download-timeout", "1", "firmware", "fetch"});
    ASSERT_TRUE(cli.waitForFinished(120000));
    const std::string out = cli.readAllStandardOutput().toStdString();

    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    // Exit 7 for the stopped download, with its message on standard output.
    EXPECT_EQ(cli.exitCode(), 7) << out;
    EXPECT_NE(out.find("The download of k.txt did not finish within 1 s and was stopped."),
              std::string::npos)
        << out;
    // Stopped before the whole file went out, so the server sent fewer bytes than the file holds.
    EXPECT_LT(server.Trickled(), KovanCodeFile().size());
    EXPECT_FALSE(QFile::exists(dir.filePath("data/BrevRec/SUGdefaultscf_KOVAN.txt")));
}

}  // namespace
