// The web access against a real HTTP server on the loopback address that each
// test starts and stops itself; the firmware download run over it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "core/SharedState.h"
#include "firmware/CodeFile.h"
#include "firmware/CodeFileMake.h"
#include "firmware/FirmwareStore.h"
#include "platform/PlatformPaths.h"
#include "platform/QtWebAccess.h"
#include "support/FakeComm.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingUi.h"

namespace {

class TempRoot {
  public:
    TempRoot() {
        // Two random_device draws name the folder, so separate runs are unlikely to share a root.
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("brev-web-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempRoot() {
        // The error_code form keeps removal failures from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Only regular files are listed, relative to the root with forward slashes and sorted, so
    // tests can compare exact lists and empty folders do not count.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path))
            if (e.is_regular_file())
                names.push_back(std::filesystem::relative(e.path(), path).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path path;
};

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QtWebAccess::Options Quick() {
    QtWebAccess::Options o;
    o.StallMs = 700;  // the program waits 30 s; the tests need not
    o.AskSystemForConnection = false;
    return o;
}

class WebDownload : public ::testing::Test {
  protected:
    LoopbackHttpServer server;
    TempRoot dir;
    // web is constructed after server and dir and destroyed before them.
    QtWebAccess web{Quick()};
    std::filesystem::path target() const { return dir.path / "file.txt"; }
};

TEST_F(WebDownload, AWholeBodyArrivesUnderTheTargetName) {
    const QByteArray body(100000, 'x');
    server.Route("/fw.txt", {HttpAnswer::Whole, body});
    ASSERT_TRUE(web.DownloadUrlToFile(server.Url("/fw.txt"), target()));
    EXPECT_EQ(Read(target()), body.toStdString());
    // Only file.txt remains, so nothing written along the way is left beside it.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"file.txt"});
}

TEST_F(WebDownload, ARedirectIsFollowed) {
    server.Route("/old",
                 {HttpAnswer::Redirect, {}, 302, QByteArray::fromStdString(server.Url("/new"))});
    server.Route("/new", {HttpAnswer::Whole, "moved here"});
    ASSERT_TRUE(web.DownloadUrlToFile(server.Url("/old"), target()));
    EXPECT_EQ(Read(target()), "moved here");
    // The server saw both paths in order, so the 302 answer was followed to its target.
    EXPECT_EQ(server.Requests(), (QStringList{"/old", "/new"}));
}

TEST_F(WebDownload, AnErrorStatusFailsAndLeavesAnOlderFileAsItWas) {
    std::ofstream(target()) << "older";
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        server.Route("/e", {HttpAnswer::Status, "error page", status});
        EXPECT_FALSE(web.DownloadUrlToFile(server.Url("/e"), target()));
        EXPECT_EQ(Read(target()), "older");
        // Each error status leaves the older content and adds no file next to it.
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"file.txt"});
    }
}

TEST_F(WebDownload, AStalledTransferFailsAfterTheStallTimeAndLeavesNoFile) {
    server.Route("/slow", {HttpAnswer::Stall, QByteArray(1000, 's')});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(web.DownloadUrlToFile(server.Url("/slow"), target()));
    // The ten second bound is well above the 700 ms stall time from Quick.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(WebDownload, ABodyCutShortFailsAndLeavesNoFile) {
    server.Route("/cut", {HttpAnswer::Cut, QByteArray(1000, 'c')});
    EXPECT_FALSE(web.DownloadUrlToFile(server.Url("/cut"), target()));
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(WebDownload, ABodyLargerThanTheLimitIsRefused) {
    server.Route("/huge", {HttpAnswer::ClaimHuge, QByteArray(10, 'h')});
    // With default options, a huge announced length is refused.
    EXPECT_FALSE(QtWebAccess(Quick()).DownloadUrlToFile(server.Url("/huge"), target()));
    QtWebAccess::Options small = Quick();
    small.MaxBytes = 1000;
    server.Route("/long", {HttpAnswer::NoLength, QByteArray(5000, 'l')});
    // Without an announced length, 5000 bytes exceed a limit of 1000 and fail, while exactly 1000
    // pass, so the limit itself is allowed.
    EXPECT_FALSE(QtWebAccess(small).DownloadUrlToFile(server.Url("/long"), target()));
    server.Route("/fits", {HttpAnswer::NoLength, QByteArray(1000, 'f')});
    EXPECT_TRUE(QtWebAccess(small).DownloadUrlToFile(server.Url("/fits"), target()));
    // Only the download that fitted left a file; the refused ones left none.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"file.txt"});
}

TEST_F(WebDownload, FileAddressesAreCopiedAndOtherSchemesRefused) {
    std::ofstream(dir.path / "source.txt") << "from a file";
    const std::string url =
        QUrl::fromLocalFile(FromPath(dir.path / "source.txt")).toString().toStdString();
    ASSERT_TRUE(web.DownloadUrlToFile(url, target()));
    EXPECT_EQ(Read(target()), "from a file");
    // A missing source, an ftp address and text that is no address all fail, and none creates
    // other.txt.
    EXPECT_FALSE(web.DownloadUrlToFile(url + ".missing", dir.path / "other.txt"));
    EXPECT_FALSE(web.DownloadUrlToFile("ftp://127.0.0.1/x", dir.path / "other.txt"));
    EXPECT_FALSE(web.DownloadUrlToFile("not an address", dir.path / "other.txt"));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"file.txt", "source.txt"}));
}

TEST_F(WebDownload, AClosedPortFailsAtOnce) {
    quint16 port;
    {
        LoopbackHttpServer gone;
        port = gone.Port();
    }
    // Nothing listens on the port of a server already destroyed.
    EXPECT_FALSE(
        web.DownloadUrlToFile("http://127.0.0.1:" + std::to_string(port) + "/x", target()));
}

// A download that is still running at its deadline: a short deadline here,
// where the program gives a minute plus the time the size needs.
QtWebAccess::Options ShortDeadline(int baseMs, qint64 bytesPerSecond) {
    QtWebAccess::Options o = Quick();
    o.StallMs = 30000;  // the trickle never stalls; only the deadline ends it
    // The deadline is the base plus the announced length over this rate, as the two tests below
    // work out.
    o.DeadlineBaseMs = baseMs;
    o.SlowestBytesPerSecond = bytesPerSecond;
    return o;
}

TEST_F(WebDownload, ATricklingServerIsStoppedAtTheDeadlineAndLeavesNoFile) {
    // 60 bytes, one every 100 ms: six seconds to the end, and every byte in
    // time for the stall watch. The deadline is 300 ms + 60 bytes at 1000 B/s.
    server.Route("/trickle", {HttpAnswer::Trickle, QByteArray(60, 't'), 200, {}, 100});
    std::ofstream(target()) << "older";
    const DownloadEnd end =
        QtWebAccess(ShortDeadline(300, 1000)).Download(server.Url("/trickle"), target());
    EXPECT_EQ(end.Problem, DownloadProblem::TooSlow);
    EXPECT_EQ(end.DeadlineSeconds, 1);  // 360 ms, told in whole seconds
    // Fewer than 60 bytes sent shows the transfer was stopped, not waited out.
    EXPECT_LT(server.Trickled(), 60);
    // The older content survives a deadline stop as it does an error status.
    EXPECT_EQ(Read(target()), "older");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"file.txt"});
}

TEST_F(WebDownload, TheDeadlineGrowsWithTheLengthTheServerAnnounces) {
    // Four bytes at 1 B/s: 100 ms + 4 s, far more than the 200 ms they take.
    server.Route("/small", {HttpAnswer::Trickle, "abcd", 200, {}, 50});
    // Without the length term, the 100 ms base would end this 200 ms transfer.
    EXPECT_TRUE(
        QtWebAccess(ShortDeadline(100, 1)).DownloadUrlToFile(server.Url("/small"), target()));
    EXPECT_EQ(Read(target()), "abcd");
}

TEST_F(WebDownload, CancellingFromAnotherThreadEndsTheRunningDownloadAndEveryLaterOne) {
    server.Route("/trickle", {HttpAnswer::Trickle, QByteArray(600, 't'), 200, {}, 100});
    // A ten minute base deadline and a never-stalling trickle leave cancelling as the only way
    // this download ends.
    QtWebAccess slow(ShortDeadline(600000, 1));
    std::thread closer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Cancelling only once the first byte has come makes sure a download is running; the wait
        // is bounded at 20 seconds.
        while (server.Trickled() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        slow.CancelDownloads();
    });
    const DownloadEnd end = slow.Download(server.Url("/trickle"), target());
    closer.join();
    EXPECT_EQ(end.Problem, DownloadProblem::Cancelled);
    EXPECT_LT(server.Trickled(), 600);
    server.Route("/fw.txt", {HttpAnswer::Whole, "body"});
    // Cancelling is lasting: the later download ends as Cancelled and the server never sees its
    // request.
    EXPECT_EQ(slow.Download(server.Url("/fw.txt"), target()).Problem, DownloadProblem::Cancelled);
    EXPECT_EQ(server.Requests(), QStringList{"/trickle"});
    // The cancelled download left no file.
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(WebDownload, AFileAddressOfAPipeOrAFolderIsRefusedWithoutReadingIt) {
    const std::filesystem::path pipe = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path / "folder");
    for (const char* name : {"pipe", "folder"}) {
        SCOPED_TRACE(name);
        const std::string url =
            QUrl::fromLocalFile(FromPath(dir.path / name)).toString().toStdString();
        // Run on another thread so that an open that blocks on the pipe cannot hang the test past
        // the 20 second wait.
        auto download = std::async(std::launch::async, [&] {
            return QtWebAccess(Quick()).Download(url, dir.path / "copy.txt").Problem;
        });
        if (download.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Held by the pipe, waiting for a writer: give it one so the test can end.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            download.wait();
            FAIL() << "the download waited for a writer of the pipe";
        }
        EXPECT_EQ(download.get(), DownloadProblem::NotAFile);
    }
    // Neither the pipe nor the folder produced the copy.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "copy.txt"));
}

// The firmware download run end to end over the loopback server.
class FirmwareRunOverHttp : public WebDownload {
  protected:
    FirmwareRunOverHttp() {
        std::filesystem::create_directories(dir.path / "program" / "settings");
        // The list file lies inside the program settings folder created above; the data folder is
        // left to the run.
        s.Firmware = {dir.path / "data", dir.path / "program" / "settings" / "website.ini",
                      dir.path / "program" / "settings"};
        // web points at the fixture's QtWebAccess; a test can swap in another.
        s.web = &web;
    }
    void WriteList(const std::string& entries) {
        // Binary mode keeps the CR LF ends as written; the entries sit between the Server line and
        // the end marker.
        std::ofstream(s.Firmware.ListFile, std::ios::binary)
            << "[MAINWEBSITE]\r\nServer=" << server.Url("/") << "\r\n"
            << entries << "[end]\r\n";
    }
    static QByteArray CodeFileOf(const char* model) {
        std::vector<std::string> lines;
        std::string error;
        // The error text is not checked; the code file lines are joined with CR LF.
        MakeCodeFile({model, "2.01.006", "1.000", "over http", "STM32"},
                     BinaryImage({1, 2, 3, 4}, 0x08003000), lines, error);
        QByteArray text;
        for (const auto& l : lines) text += QByteArray::fromStdString(l) + "\r\n";
        return text;
    }
    RecordingUi ui;
    FakeComm comm;
    // s is built from ui and comm, declared above it and so constructed first.
    SharedState s{ui, comm};
};

TEST_F(FirmwareRunOverHttp, ThreeEntriesWithTheSecondMissingNeverAskForTheThird) {
    server.Route("/mirax", {HttpAnswer::Whole, CodeFileOf("Q7301")});
    server.Route("/kovan", {HttpAnswer::Whole, CodeFileOf("Q7303")});
    WriteList("a.txt=" + server.Url("/mirax") + "\r\nb.txt=" + server.Url("/zet") +
              "\r\nc.txt=" + server.Url("/kovan") + "\r\n");
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    // The failure at the second entry stops the run, so the third is never requested.
    EXPECT_EQ(server.Requests(), (QStringList{"/mirax", "/zet"}));
    EXPECT_EQ(ui.Log().back(), "Unable to access the BREVALON server\uFF01");
    // The first entry's download and the files filed from it stay after the later failure.
    EXPECT_EQ(dir.Files(),
              (std::vector<std::string>{"data/RAZEncryptioninformation_MIRAX",
                                        "data/SUGdefaultscf_MIRAX.txt", "data/updates/a.txt",
                                        "program/settings/website.ini"}));
}

TEST_F(FirmwareRunOverHttp, UnsafeNamesNeverReachTheServerOrLeaveTheDownloadFolder) {
    server.Route("/zet", {HttpAnswer::Whole, CodeFileOf("Q7302")});
    // Covers a path escape, a parent folder, an empty name, a drive-relative name and a reserved
    // device name.
    for (const char* name : {"../../escaped.txt", "..", "", "C:escaped.txt", "AUX.txt"}) {
        SCOPED_TRACE(name);
        WriteList(std::string(name) + "=" + server.Url("/zet") + "\r\n");
        EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
        // Each name is refused before any request, and nothing beyond the list file is created.
        EXPECT_TRUE(server.Requests().isEmpty());
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"program/settings/website.ini"});
    }
}

TEST_F(FirmwareRunOverHttp, AllFilesFetchedAndFiledEndWithTheSuccessLine) {
    server.Route("/zet", {HttpAnswer::Whole, CodeFileOf("Q7302")});
    server.Route("/old-kovan",
                 {HttpAnswer::Redirect, {}, 302, QByteArray::fromStdString(server.Url("/kovan"))});
    server.Route("/kovan", {HttpAnswer::Whole, CodeFileOf("Q7303")});
    // The second entry redirects, so the run follows it like a direct download.
    WriteList("z.txt=" + server.Url("/zet") + "\r\nk.txt=" + server.Url("/old-kovan") + "\r\n");
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{
                            "Checking for updates, please waiting......",
                            "Successfully download all fimrwares on the BREVALON server!"}));
    // The file filed from the redirected entry holds exactly the code file served at the final
    // address.
    EXPECT_EQ(Read(dir.path / "data" / "SUGdefaultscf_KOVAN.txt"),
              CodeFileOf("Q7303").toStdString());
}

TEST_F(FirmwareRunOverHttp, ANameOfTheLongestLengthAllowedIsDownloadedAndFiled) {
    server.Route("/zet", {HttpAnswer::Whole, CodeFileOf("Q7302")});
    const std::string name = std::string(250, 'z') + ".txt";  // 254 characters
    WriteList(name + "=" + server.Url("/zet") + "\r\n");
    // The last log line is printed on failure to show why.
    EXPECT_TRUE(UpdateBrevalonfirmwareFromWebsite(s)) << ui.Log().back();
    EXPECT_EQ(Read(dir.path / "data" / "updates" / name), CodeFileOf("Q7302").toStdString());
    EXPECT_EQ(Read(dir.path / "data" / "SUGdefaultscf_ZET.txt"), CodeFileOf("Q7302").toStdString());
}

TEST_F(FirmwareRunOverHttp, ATricklingServerEndsTheRunWithTheReasonAtTheDeadline) {
    // 300 ms plus 60 bytes at 1000 B/s gives 360 ms, which the log reports as 1 s.
    QtWebAccess slow(ShortDeadline(300, 1000));
    s.web = &slow;
    // Only the first 60 bytes of the code file are trickled, one per 100 ms.
    server.Route("/zet", {HttpAnswer::Trickle, CodeFileOf("Q7302").left(60), 200, {}, 100});
    WriteList("z.txt=" + server.Url("/zet") + "\r\n");
    EXPECT_FALSE(UpdateBrevalonfirmwareFromWebsite(s));
    EXPECT_EQ(ui.Log(), (std::vector<std::string>{
                            "Checking for updates, please waiting......",
                            "Unable to access the BREVALON server\uFF01",
                            "The download of z.txt did not finish within 1 s and was stopped."}));
    // No filed file appears after a stopped download.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "data" / "SUGdefaultscf_ZET.txt"));
}

// Sets the process's file mode mask for one test and puts the old one back.
class ScopedUmask {
  public:
    // umask returns the previous mask, which the destructor restores.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

std::filesystem::perms Mode(const std::filesystem::path& p) {
    // Masking drops any bits beyond the permission bits so modes compare directly.
    return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
}

TEST_F(FirmwareRunOverHttp, AFileAddressIsCopiedWithTheStoresPermissionsNotTheSources) {
    using std::filesystem::perms;
    const std::filesystem::path source = dir.path / "source.txt";
    std::ofstream(source, std::ios::binary) << CodeFileOf("Q7302").toStdString();
    const std::string url = QUrl::fromLocalFile(FromPath(source)).toString().toStdString();
    WriteList("z.txt=" + url + "\r\n");
    struct Case {
        mode_t mask;       // the user's mask: what new files of the store get
        perms sourceMode;  // a source readable by all, or private and executable
        perms earlier;     // the store's files from an earlier run (none: perms::none)
        perms expected;
    };
    // With mask 077 a new file gets 0666 less 077, which is 0600. With 022 it gets 0644 whether
    // the source is 0700 or 0666, so no execute or group write bit is copied. Files already 0600
    // stay 0600 despite 022.
    for (const Case& c : {Case{077, perms(0644), perms::none, perms(0600)},
                          Case{022, perms(0700), perms::none, perms(0644)},
                          Case{022, perms(0666), perms::none, perms(0644)},
                          // Made private by the user: a new download keeps them so.
                          Case{022, perms(0644), perms(0600), perms(0600)}}) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.mask << " " << int(c.sourceMode) << " " << int(c.earlier));
        const std::filesystem::path data = dir.path / "data";
        // Each case starts without a data folder, so earlier files exist only where the case asks
        // for them.
        std::filesystem::remove_all(data);
        if (c.earlier != perms::none) {
            std::filesystem::create_directories(data / "updates");
            for (const auto& earlier :
                 {data / "updates" / "z.txt", data / "SUGdefaultscf_ZET.txt"}) {
                std::ofstream(earlier) << "earlier";
                std::filesystem::permissions(earlier, c.earlier);
            }
        }
        std::filesystem::permissions(source, c.sourceMode);
        {
            // The mask applies only during the run and is restored before the checks.
            ScopedUmask mask(c.mask);
            ASSERT_TRUE(UpdateBrevalonfirmwareFromWebsite(s));
        }
        EXPECT_EQ(Mode(data / "updates" / "z.txt"), c.expected);
        EXPECT_EQ(Mode(data / "SUGdefaultscf_ZET.txt"), c.expected);
    }
}

}  // namespace
