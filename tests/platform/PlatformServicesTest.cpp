/*
 * Checks the platform services. The port lister returns given names unchanged, or only device-like
 * system names. The data and program folders follow the environment and Qt, path text converts
 * both ways, and the clock reads and formats local time. The path tests rely on the
 * QCoreApplication that the global test environment creates.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/PlatformPaths.h"
#include "platform/QtPortLister.h"
#include "platform/SystemClock.h"

namespace {

// Names given to the constructor come back exactly, in the given order, with no check that they
// exist on this system.
TEST(QtPortLister, NamedPortsAreTheWholeCandidateList) {
    QtPortLister lister({"/dev/pts/7", "COM9", "/dev/ttyUSB0"});
    EXPECT_EQ(lister.GetComPortList(),
              (std::vector<std::string>{"/dev/pts/7", "COM9", "/dev/ttyUSB0"}));
}

TEST(QtPortLister, SystemPortsAreOpenableDevicePaths) {
    QtPortLister lister;
    for (const std::string& port : lister.GetComPortList()) {
#ifdef _WIN32
        EXPECT_EQ(port.rfind("COM", 0), 0u) << port;
#else
        EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
#endif
    }
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // The old value is copied before setenv or unsetenv changes it; a null value removes the
    // variable for the test.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PlatformPaths, DataFolderFollowsLocalAppData) {
    ScopedEnv env("LOCALAPPDATA", "/tmp/brev-local");
    const ProgramPaths paths = PlatformPaths();
    EXPECT_EQ(paths.DataFolder, std::filesystem::path("/tmp/brev-local") / "BrevRec");
    EXPECT_EQ(paths.ProgramFolder, ToPath(QCoreApplication::applicationDirPath()));
}

TEST(PlatformPaths, WithoutLocalAppDataTheUsersDataLocationHoldsBrevRec) {
    ScopedEnv env("LOCALAPPDATA", nullptr);
    const ProgramPaths paths = PlatformPaths();
    EXPECT_EQ(paths.DataFolder.filename(), "BrevRec");
    EXPECT_TRUE(paths.DataFolder.is_absolute());
}

TEST(PlatformPaths, PathTextsSurviveTheRoundTrip) {
    const QString text = QString::fromUtf8("/tmp/Brevalon Däta/ünits");
    EXPECT_EQ(FromPath(ToPath(text)), text);
}

// mktime reads the fields as local time, so a clock returning UTC fields would miss by the zone
// offset, far beyond the two seconds allowed.
TEST(SystemClock, TellsTheLocalTime) {
    SystemClock clock;
    std::tm now = clock.Now();
    const std::time_t told = std::mktime(&now);
    const std::time_t actual = std::time(nullptr);
    EXPECT_LE(std::abs(static_cast<long>(actual - told)), 2L);
}

TEST(SystemClock, WritesDateAndTimeInTheLocaleFormatsWithSecondsAndWithoutTimeZone) {
    SystemClock clock;
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from zero, so 11 is the twelfth month that the QDate below names.
    t.tm_mon = 11;
    t.tm_mday = 9;
    t.tm_hour = 18;
    t.tm_min = 55;
    t.tm_sec = 2;
    const QLocale locale = QLocale::system();
    EXPECT_EQ(clock.ShortDate(t),
              locale.toString(QDate(2026, 12, 9), QLocale::ShortFormat).toStdString());
    const std::string time = clock.LongTime(t);
    EXPECT_NE(time.find("55"), std::string::npos) << time;
    EXPECT_NE(time.find("02"), std::string::npos) << time;
    const std::string zone = QDateTime::currentDateTime().timeZoneAbbreviation().toStdString();
    // An empty abbreviation is skipped because find of an empty string matches at position zero.
    if (!zone.empty()) {
        EXPECT_EQ(time.find(zone), std::string::npos) << time;
    }
}

}  // namespace
