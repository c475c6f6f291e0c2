// The main window's firmware and update duties: the first web download after
// the start-up delay, and the program's own update check with its events.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/ui/MainUnit.h"
#include "core/Utf8Path.h"
#include "core/WebAccess.h"
#include "firmware/CodeFileMake.h"
#include "firmware/FirmwareStore.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "platform/QtWebAccess.h"
#include "support/LoopbackHttpServer.h"

namespace {

struct CountingWeb : WebAccess {
    std::vector<std::string> requested;
    std::string body;
    bool InternetConnected() override { return true; }
    bool NetworkPresent() override { return true; }
    bool DownloadUrlToFile(const std::string& url, const std::filesystem::path& target) override {
        requested.push_back(url);
        std::ofstream(target, std::ios::binary) << body;
        return true;
    }
};

// A network whose one download waits until the test lets it end.
struct HeldWeb : WebAccess {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    bool succeed = false;
    bool InternetConnected() override { return true; }
    bool NetworkPresent() override { return true; }
    bool DownloadUrlToFile(const std::string&, const std::filesystem::path&) override {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return succeed;
    }
    int Started() {
        std::lock_guard lock(mutex);
        return started;
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

struct ScriptedUpdate : SelfUpdate {
    SelfUpdateEvents* events = nullptr;
    std::vector<bool> checks;
    void SetEvents(SelfUpdateEvents* e) override { events = e; }
    void CheckUpdate(bool checkOnly) override { checks.push_back(checkOnly); }
};

class MainWindowFirmware : public WindowFixture {
  protected:
    void SetUp() override {
        InstallFiles();
        s.Firmware = InstalledFirmwarePlaces(paths);
        s.web = &web;
        std::vector<std::string> lines;
        std::string error;
        MakeCodeFile({"Q7302", "2.01.006", "1.000", "", "STM32"}, BinaryImage({1, 2}, 0x08003000),
                     lines, error);
        for (const auto& l : lines) web.body += l + "\r\n";
        WriteProgramFile("website.ini", "[MAINWEBSITE]\nx\nz.txt=http://fw.test/z\n[end]\n");
    }
    CountingWeb web;
    ScriptedUpdate update;
};

TEST_F(MainWindowFirmware, TheStartUpDelayRunsTheFirstWebDownloadOnce) {
    TForm1 form(s, ports, paths, &update);
    EXPECT_FALSE(s.FirmwareFetched.load());
    form.BootDelayTimerTimer();
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning(); }));
    EXPECT_TRUE(s.FirmwareFetched.load());
    EXPECT_EQ(web.requested, std::vector<std::string>{"http://fw.test/z"});
    EXPECT_TRUE(std::filesystem::exists(paths.DataFolder / "SUGdefaultscf_ZET.txt"));
    EXPECT_EQ(ui.Log().front(), "x");  // the test language's [MAINWEBSITE] offset 2
    form.StopSearch();
    form.BootDelayTimerTimer();  // a fetched run is not repeated
    EXPECT_EQ(web.requested.size(), 1u);
    form.StopSearch();
}

TEST_F(MainWindowFirmware, AFailedFirstDownloadLeavesFirmwareFetchedFalse) {
    s.web = nullptr;
    TForm1 form(s, ports, paths, &update);
    form.BootDelayTimerTimer();
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning(); }));
    EXPECT_FALSE(s.FirmwareFetched.load());
    form.StopSearch();
}

TEST_F(MainWindowFirmware, CreationStartsTheUpdateCheckInCheckOnlyMode) {
    TForm1 form(s, ports, paths, &update);
    EXPECT_EQ(update.checks, std::vector<bool>{true});
    EXPECT_EQ(update.events, &form);
}

TEST_F(MainWindowFirmware, NoUpdateBeepsAndSaysSo) {
    TForm1 form(s, ports, paths, &update);
    update.events->NoUpdateAvailable();
    EXPECT_EQ(ui.Of("beep").size(), 1u);
    EXPECT_EQ(ui.Of("box"), std::vector<std::string>{"No update!"});
}

TEST_F(MainWindowFirmware, ANewerVersionIsOfferedAndOpenedOnlyWhenTheUserAgrees) {
    TForm1 form(s, ports, paths, &update);
    std::vector<std::string> opened;
    form.SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    const UpdateInformation info{"1.0.3.0", "05/06/2024", "https://updates.test/new.exe"};
    ui.ScriptAnswers({Answer::No, Answer::Yes});
    update.events->UpdateAvailable(info);
    EXPECT_TRUE(opened.empty());
    update.events->UpdateAvailable(info);
    EXPECT_EQ(opened, std::vector<std::string>{"https://updates.test/new.exe"});
    EXPECT_EQ(ui.Of("question").front(),
              "A newer version of Brevalon Data Manager is available: 1.0.3.0 of 05/06/2024. "
              "Open its download page?");
}

TEST_F(MainWindowFirmware, TheWindowKeepsAnsweringWhileASlowServerSendsAndClosingEndsTheDownload) {
    // 600 bytes, one every 100 ms: a minute, and never still long enough to stall.
    LoopbackHttpServer server;
    server.Route("/z", {HttpAnswer::Trickle, QByteArray(600, 'z'), 200, {}, 100});
    QtWebAccess::Options options;
    options.AskSystemForConnection = false;
    QtWebAccess slow(options);
    s.web = &slow;
    WriteProgramFile("website.ini", "[MAINWEBSITE]\nx\nz.txt=" + server.Url("/z") + "\n[end]\n");
    TForm1 form(s, ports, paths, &update);
    form.show();

    form.BootDelayTimerTimer();  // returns while the download goes on
    EXPECT_LT(server.Trickled(), 600);
    EXPECT_TRUE(form.FirmwareDownloadRunning());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    ASSERT_TRUE(PollUntil([&] { return ticks >= 5 && server.Trickled() > 0; }, 20000));
    EXPECT_TRUE(form.FirmwareDownloadRunning());

    form.close();
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning(); }, 20000));
    EXPECT_LT(server.Trickled(), 600);
    EXPECT_FALSE(s.FirmwareFetched.load());
    EXPECT_EQ(ui.Log().back(), "x");  // the test language's text of a failed download
    form.StopSearch();
    s.web = nullptr;
}

TEST_F(MainWindowFirmware, TheUpdateButtonWaitsForTheRunningDownloadAndGoesOnWithItsResult) {
    HeldWeb held;
    s.web = &held;
    TForm1 form(s, ports, paths, &update);
    form.BootDelayTimerTimer();
    ASSERT_TRUE(PollUntil([&] { return held.Started() == 1; }));

    form.btnUpdateClick();
    form.btnUpdateClick();  // a second click while it waits adds nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.Log().size(), 1u);  // only the checking line so far

    held.Release();  // the download fails
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning(); }));
    EXPECT_EQ(held.Started(), 1);  // the button took the running download's result
    EXPECT_FALSE(s.FirmwareFetched.load());
    // The test language says "x" for each: checking, server unreachable, and
    // (once) the button's "Failed to check for updates."
    EXPECT_EQ(ui.Log().size(), 3u);
    EXPECT_TRUE(comm.Writes().empty());  // no firmware query without firmware
    form.StopSearch();
    s.web = nullptr;
}

TEST_F(MainWindowFirmware, OfflineTheButtonUsesTheCodeFileLoadedByHandAndSaysSo) {
    s.web = nullptr;  // no network
    const std::filesystem::path file = paths.ProgramFolder / "by-hand.txt";
    std::ofstream(file, std::ios::binary) << web.body;
    ASSERT_TRUE(ReloadCopyCode(s, file));
    {
        // Another firmware became current meanwhile.
        std::lock_guard lock(s.InfoLock);
        s.FirmwareVersion = "9.99.999";
    }
    TForm1 form(s, ports, paths, &update);
    const std::string used =
        "The firmware server cannot be reached: the code file loaded by hand is used instead: " +
        Utf8FromPath(file) + " (ZET, firmware 2.01.006)";
    auto logged = [&] {
        const auto log = ui.Log();
        return std::find(log.begin(), log.end(), used) != log.end();
    };

    form.btnUpdateClick();
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning() && logged(); }));

    // The firmware query is on its way: the check goes on with that file.
    EXPECT_EQ(s.LinkMode.load(), 1);
    EXPECT_FALSE(s.FirmwareFetched.load());
    std::lock_guard lock(s.InfoLock);
    EXPECT_EQ(s.FirmwareVersion, "2.01.006");
}

TEST_F(MainWindowFirmware, OfflineWithoutACodeFileLoadedByHandTheButtonFailsAsBefore) {
    s.web = nullptr;
    TForm1 form(s, ports, paths, &update);
    form.btnUpdateClick();
    ASSERT_TRUE(PollUntil([&] { return !form.FirmwareDownloadRunning() && ui.Log().size() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.LinkMode.load(), 0);  // no firmware query without firmware
    EXPECT_EQ(ui.Log().back(), "x");  // the test language's "Failed to check for updates."
}

}  // namespace
