// The program's own update check: the information file and its outcomes, over
// a loopback HTTP server the test starts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/SelfUpdate.h"
#include "platform/QtSelfUpdate.h"
#include "support/LoopbackHttpServer.h"

namespace {

// Counts the no-update events and keeps every offer, across all checks of one test, since the
// fixture owns it.
struct Events : SelfUpdateEvents {
    int none = 0;
    std::vector<UpdateInformation> offers;
    void NoUpdateAvailable() override { ++none; }
    void UpdateAvailable(const UpdateInformation& info) override { offers.push_back(info); }
};

// Runs the event loop until the check has ended (bounded).
void WaitForEnd(const QtSelfUpdate& check) {
    QElapsedTimer clock;
    clock.start();
    // Each processEvents call runs at most 20 ms, and the loop gives up after ten seconds even if
    // the check never ends.
    while (check.Checking() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QByteArray Info(const char* version) {
    // Lines end in CR LF, the header comes first, and Version, Date and Download follow in that
    // order.
    return QByteArray("[BrevalonDataManager]\r\nVersion=") + version +
           "\r\nDate=02/03/2018\r\nDownload=https://updates.brevalon.example/new.exe\r\n";
}

class SelfUpdateCheck : public ::testing::Test {
  protected:
    void Check(const std::string& url) {
        QtSelfUpdate check(url, "1.0.2.24", 5000);
        check.SetEvents(&events);
        check.CheckUpdate(true);
        EXPECT_TRUE(check.Checking());  // never waits for the host
        // The events are looked at only after this loop has let the check end.
        WaitForEnd(check);
        EXPECT_FALSE(check.Checking());
    }
    LoopbackHttpServer server;
    Events events;
};

TEST_F(SelfUpdateCheck, ANewerVersionIsOfferedWithItsAddress) {
    server.Route("/Brevalon/updatebrevalon.inf", {HttpAnswer::Whole, Info("1.0.2.25")});
    Check(server.Url("/Brevalon/updatebrevalon.inf"));
    ASSERT_EQ(events.offers.size(), 1u);
    EXPECT_EQ(events.offers[0].Version, "1.0.2.25");
    EXPECT_EQ(events.offers[0].Date, "02/03/2018");
    EXPECT_EQ(events.offers[0].Download, "https://updates.brevalon.example/new.exe");
    EXPECT_EQ(events.none, 0);
}

TEST_F(SelfUpdateCheck, TheSameOrAnOlderVersionRaisesTheNoUpdateEvent) {
    for (const char* version : {"1.0.2.24", "1.0.2", "0.9.9.99"}) {
        server.Route("/inf", {HttpAnswer::Whole, Info(version)});
        Check(server.Url("/inf"));
    }
    EXPECT_EQ(events.none, 3);
    EXPECT_TRUE(events.offers.empty());
}

TEST_F(SelfUpdateCheck, AnUnreachableHostOrAnInvalidFileShowsNothing) {
    server.Route("/bad", {HttpAnswer::Whole, "Version=9.9\r\n"});
    Check(server.Url("/bad"));
    Check(server.Url("/missing"));  // 404
    quint16 port;
    {
        LoopbackHttpServer gone;
        port = gone.Port();
    }
    // The port of a server already destroyed has nothing listening, so the connection is refused.
    Check("http://127.0.0.1:" + std::to_string(port) + "/inf");
    // None of the three failures raises either event.
    EXPECT_EQ(events.none, 0);
    EXPECT_TRUE(events.offers.empty());
}

TEST(UpdateInformationFile, IsReadByItsLayoutOnly) {
    const struct {
        std::vector<std::string> lines;
        bool valid;
    } cases[] = {
        {{"[BrevalonDataManager]", "Version=1.2", "Date=12/31/2020", "Download=http://h/x"}, true},
        {{"junk", "[BrevalonDataManager]", "Version=1.2.3.4", "Date=01/01/2021",
          "Download=https://h/x", ""},
         true},
        {{"[BrevalonDataManager]", "Version=1.2", "Date=12/31/2020"}, false},
        {{"[brevalondatamanager]", "Version=1.2", "Date=12/31/2020", "Download=http://h/x"}, false},
        {{"[BrevalonDataManager]", "Date=12/31/2020", "Version=1.2", "Download=http://h/x"}, false},
        {{"[BrevalonDataManager]", "Version=1.2a", "Date=12/31/2020", "Download=http://h/x"},
         false},
        {{"[BrevalonDataManager]", "Version=1.2.3.4.5", "Date=12/31/2020", "Download=http://h/x"},
         false},
        {{"[BrevalonDataManager]", "Version=1.2", "Date=31/12/2020", "Download=http://h/x"}, false},
        {{"[BrevalonDataManager]", "Version=1.2", "Date=12/31/2020", "Download=file:///x"}, false},
        {{"[BrevalonDataManager]", "Version=1.2", "Date=12/31/2020", "Download=http://h/a b"},
         false},
    };
    // The cases show the layout rules. Lines before the exact-case header are skipped, and Version
    // must come before Date, with Download present. The version is digits in at most four parts,
    // and day and month may not be swapped. The address needs http or https with no spaces, and a
    // trailing blank line is allowed.
    for (const auto& c : cases) {
        UpdateInformation info;
        EXPECT_EQ(ParseUpdateInformation(c.lines, info), c.valid) << c.lines.size();
    }
    // Versions compare part by part as numbers, with missing parts as zero: 10 beats 9 in the
    // third part, whatever follows.
    EXPECT_GT(CompareVersionNumbers("1.0.10", "1.0.9.99"), 0);
    EXPECT_EQ(CompareVersionNumbers("1.0", "1.0.0.0"), 0);
    EXPECT_LT(CompareVersionNumbers("1.0.2.24", "1.0.2.25"), 0);
}

}  // namespace
