/*
 * End-to-end tests of the headless console run against a simulated breathalyser. They cover
 * downloading to a results file, printing device information, the rules for overwriting files, the
 * no-device timeout with its per-port causes, partial downloads when the device goes silent or is
 * unplugged, name collisions, and escaping of printed text. The fixture routes every reply from
 * SimComm into Comm1ReceiveData on its SharedState, so the device's bytes reach the same parser a
 * real port would feed. It also gives each test its own temporary folder. Each test configures a
 * device, calls RunHeadless, then checks the exit code, the stdout and stderr text, and the files
 * left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app/headless/ConsoleUi.h"
#include "app/headless/HeadlessRun.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "link/ReceiveRing.h"
#include "sim/SimComm.h"
#include "support/FakeComm.h"
#include "support/FixedClock.h"

namespace {

namespace fs = std::filesystem;

// Returns whatever names a test sets, so the test decides which ports the search visits, including
// ones that nothing answers on.
struct Ports : PortLister {
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};

// Opened in binary so the CR LF line ends written by the run are compared byte for byte.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Time, date and text are fixed, so every grid row has the same date and time columns and only
// counter, mode, result and unit vary between records.
SimRecord Record(uint16_t counter, uint8_t type, uint8_t kind, uint8_t unit, uint16_t reading) {
    SimRecord r;
    r.Counter = counter;
    r.TestType = type;
    r.ResultKind = kind;
    r.UnitCode = unit;
    r.Reading = reading;
    r.Hour = 9;
    r.Minute = 5;
    r.Second = 30;
    r.Year = 2016;
    r.Month = 3;
    r.Day = 5;
    r.Text = "Driver";
    return r;
}

struct HeadlessFixture : ::testing::Test {
    std::ostringstream out, err;
    ConsoleUi ui{out, err, false};
    SimComm comm;
    SharedState s{ui, comm};
    Ports ports;
    FixedClock clock{2026, 12, 11, 9, 5, 7};
    fs::path dir;

    void SetUp() override {
        // Without this handler the simulated device's replies would reach no state, and every
        // search would time out.
        comm.SetReceiveHandler([this](const uint8_t* b, size_t n) { Comm1ReceiveData(s, b, n); });
        // The random seed and test name make the folder unique per test and per run. The
        // remove_all before creating it clears anything an aborted earlier run left behind.
        dir =
            fs::temp_directory_path() /
            ("brev-headless-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The port is added both to the lister and to SimComm so the search finds and opens it. The
    // returned reference lets a test change the device's behaviour, as FallSilentAfterRecord does.
    // Calling this twice would list "SIM" twice.
    VirtualBreathalyser& Device(SimDeviceConfig config = {}) {
        ports.names.push_back("SIM");
        return comm.AddDevice("SIM", std::move(config));
    }

    // The same err stream serves as the UI's error output and as RunHeadless's own, so a test's
    // err holds both.
    int Run(HeadlessOptions o) { return RunHeadless(s, ui, ports, clock, o, err); }
};

TEST_F(HeadlessFixture, DownloadWritesEveryRecordOfTheDeviceToTheResultsFile) {
    SimDeviceConfig config;
    // Three test types, quick, active and passive, cover every mode column. A reading of 1234 with
    // unit 0 prints as "1.23 mg/l", and 0 with unit 1 prints as "0 ug/100ml". The output name has
    // no extension, and ".csv" is appended.
    config.Records = {Record(7, 1, 1, 0, 6), Record(8, 0, 0, 0, 1234), Record(9, 2, 0, 1, 0)};
    Device(config);
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    ASSERT_EQ(Run(o), ExitOk) << err.str();

    const std::string file = ReadFile(dir / "out.csv");
    const std::string grid =
        "[Start to Write Datum Records]\r\n"
        "Counter ,Measure Mode ,Measure Result ,Measure Date ,Measure Time ,\r\n"
        "7 ,Quick Test ,Alcohol ,05/03/2016 ,09:05:30 ,\r\n"
        "8 ,Active Test ,1.23 mg/l ,05/03/2016 ,09:05:30 ,\r\n"
        "9 ,Passive Test ,0 ug/100ml ,05/03/2016 ,09:05:30 ,\r\n";
    // The grid is compared as the file's tail, so the header lines above it only need to contain
    // the checked entries. The ASSERT keeps substr from running on a shorter file.
    ASSERT_GE(file.size(), grid.size());
    EXPECT_EQ(file.substr(file.size() - grid.size()), grid);
    // The creation stamp comes from the FixedClock, with day before month, not from system time.
    EXPECT_NE(file.find("File Creat Date:11/12/2026 09:05:07\r\n"), std::string::npos);
    EXPECT_NE(file.find("[Device Type]=KOVAN\r\n"), std::string::npos);
    EXPECT_NE(out.str().find("Breathalyser successfully connected.\n"), std::string::npos);
    EXPECT_NE(err.str().find("Saved 3 records"), std::string::npos);
    // The port must be closed once the run ends.
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(HeadlessFixture, NoDeviceWithinTheTimeoutIsAnErrorWithAClearMessage) {
    // The port exists but no device answers on it, and the one-second timeout keeps the search
    // short. A run that finds nothing must not create the file.
    ports.names = {"EMPTY"};
    comm.AddEmptyPort("EMPTY");
    HeadlessOptions o;
    o.TimeoutSeconds = 1;
    o.Output = (dir / "out").string();

    EXPECT_EQ(Run(o), ExitNoDevice);
    EXPECT_NE(err.str().find("No breathalyser found within 1 s."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

TEST_F(HeadlessFixture, AnExistingFileIsKeptUnlessForced) {
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0)};
    Device(config);
    { std::ofstream(dir / "out.csv") << "keep me"; }
    HeadlessOptions o;
    // A name that already ends in ".csv" is used as it stands. Without Overwrite the file is left
    // untouched, and the message points to --force.
    o.Output = (dir / "out.csv").string();

    EXPECT_EQ(Run(o), ExitFileNotWritten);
    EXPECT_EQ(ReadFile(dir / "out.csv"), "keep me");
    EXPECT_NE(err.str().find("use --force"), std::string::npos);
}

TEST_F(HeadlessFixture, ForceOverwritesAnExistingFile) {
    std::ostringstream forcedOut, forcedErr;
    ConsoleUi forcedUi(forcedOut, forcedErr, true);
    SharedState forced(forcedUi, comm);
    // The handler is rewired to the second state, which is the one that runs. Otherwise replies
    // would be parsed into the fixture's state and this run would never see the device.
    comm.SetReceiveHandler([&](const uint8_t* b, size_t n) { Comm1ReceiveData(forced, b, n); });
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0)};
    Device(config);
    { std::ofstream(dir / "out.csv") << "old"; }
    HeadlessOptions o;
    o.Output = (dir / "out.csv").string();
    o.Overwrite = true;

    EXPECT_EQ(RunHeadless(forced, forcedUi, ports, clock, o, forcedErr), ExitOk) << forcedErr.str();
    // Record type 0 with reading 0 and unit 0 becomes an active test at "0.00 mg/l", showing the
    // old content was replaced.
    EXPECT_NE(ReadFile(dir / "out.csv").find("1 ,Active Test ,0.00 mg/l"), std::string::npos);
}

#ifdef _WIN32
// The system's own words, which differ between versions of Windows: only the
// sentence around them is checked.
constexpr const char* kNoSuchFolder = nullptr;
#else
// Elsewhere the system's text for a missing folder is checked word for word.
constexpr const char* kNoSuchFolder = "No such file or directory";
#endif

// Each case forces a write that cannot succeed. The run must end with ExitFileNotWritten and give
// the reason, and must not suggest --force, since forcing was already on.
TEST_F(HeadlessFixture, AWriteThatFailsWhenForcedSaysWhy) {
    fs::create_directory(dir / "folder.csv");
    // Every write to /dev/full fails for lack of space. Where the device does not exist, that case
    // is skipped.
    const bool haveFullDevice = fs::exists("/dev/full");
    if (haveFullDevice) fs::create_symlink("/dev/full", dir / "full.csv");
    const struct {
        const char* what;
        fs::path output;
        const char* reason;
    } cases[] = {
        {"a folder of the name", dir / "folder.csv", "A folder has this name"},
        {"a full disk", dir / "full.csv", "No space left on device"},
        {"a folder that does not exist", dir / "absent" / "out.csv", kNoSuchFolder},
    };
    for (const auto& c : cases) {
        if (c.output == dir / "full.csv" && !haveFullDevice) continue;
        std::ostringstream forcedOut, forcedErr;
        ConsoleUi forcedUi(forcedOut, forcedErr, true);
        // Each case gets its own comm, state and UI, so one failed run's output and open port
        // cannot spill into the next case's checks.
        SimComm forcedComm;
        SharedState forced(forcedUi, forcedComm);
        forcedComm.SetReceiveHandler(
            [&](const uint8_t* b, size_t n) { Comm1ReceiveData(forced, b, n); });
        SimDeviceConfig config;
        config.Records = {Record(1, 0, 0, 0, 0)};
        forcedComm.AddDevice("SIM", config);
        Ports simPorts;
        simPorts.names = {"SIM"};
        HeadlessOptions o;
        o.Output = c.output.string();
        o.Overwrite = true;

        EXPECT_EQ(RunHeadless(forced, forcedUi, simPorts, clock, o, forcedErr), ExitFileNotWritten)
            << c.what << ": " << forcedErr.str();
        // The expected text is "not saved to <path>: <reason>.\n". With a null reason it stops
        // after ": ", so only the sentence around the system's words is matched.
        const std::string expected = "The results were not saved to " + c.output.string() + ": " +
                                     (c.reason ? std::string(c.reason) + ".\n" : std::string());
        EXPECT_NE(forcedErr.str().find(expected), std::string::npos)
            << c.what << ": " << forcedErr.str();
        EXPECT_EQ(forcedErr.str().find("use --force"), std::string::npos) << c.what;
    }
    // A forced write that fails must not remove what stood in its way, neither the folder nor the
    // symlink.
    EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));
    if (haveFullDevice) {
        EXPECT_EQ(fs::read_symlink(dir / "full.csv"), "/dev/full");
    }
}

TEST_F(HeadlessFixture, ADeviceOtherThanKovanCannotBeDownloaded) {
    SimDeviceConfig config;
    // This model code and version belong to a model that cannot be downloaded. The run fails
    // before writing, and the message names the model that was found.
    config.ModelCode = "Q7302";
    config.SWVer = "101005";
    config.Records = {Record(1, 0, 0, 0, 0)};
    Device(config);
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    EXPECT_EQ(Run(o), ExitDownloadFailed);
    EXPECT_NE(err.str().find("needs a KOVAN breathalyser (this one is ZET)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

TEST_F(HeadlessFixture, ADeviceWithoutRecordsEndsCleanlyWithoutAFile) {
    // A device with no records is still a success. The device's own "no record" text is shown and
    // no file is created.
    Device();
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    EXPECT_EQ(Run(o), ExitOk);
    EXPECT_NE(out.str().find("No found any record!"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

TEST_F(HeadlessFixture, InfoPrintsTheDeviceInformationOnly) {
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0)};
    VirtualBreathalyser& device = Device(config);
    HeadlessOptions o;
    o.Action = HeadlessOptions::Command::Info;

    // Info only prints the model name and the version, with the version in dotted form.
    EXPECT_EQ(Run(o), ExitOk) << err.str();
    EXPECT_NE(out.str().find("Model Name:KOVAN\n"), std::string::npos);
    EXPECT_NE(out.str().find("Software Version:2.01.005\n"), std::string::npos);
    // The report was acknowledged and no record memory was asked for.
    bool askedMemory = false;
    // Every frame the simulated device received is scanned, so any request with command 0x83
    // during the info run is caught.
    for (const auto& f : device.ReceivedFrames()) askedMemory |= f.Command == 0x83;
    EXPECT_FALSE(askedMemory);
}

// Parameterised over both commands, so info and download must treat a short information reply the
// same way.
class ShortInformationReply : public HeadlessFixture,
                              public ::testing::WithParamInterface<HeadlessOptions::Command> {};

TEST_P(ShortInformationReply, IsAFailureThatSaysTheReplyWasIncomplete) {
    SimDeviceConfig config;
    config.DeviceInfoBytes = 2;  // a length field of 4
    config.Records = {Record(7, 1, 1, 0, 6)};
    Device(config);
    HeadlessOptions o;
    o.Action = GetParam();
    o.Output = (dir / "short").string();

    EXPECT_EQ(Run(o), ExitDownloadFailed);
    // Only the built-in error text is printed, with no calibration lines. The model comparison
    // ("this one is") must not appear either, since a partial reply gives no model to compare.
    EXPECT_NE(out.str().find("Error4\n"), std::string::npos) << out.str();  // the built-in text
    EXPECT_EQ(out.str().find("Calibration"), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("The breathalyser's device information reply was incomplete"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("this one is"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "short.csv"));
}

INSTANTIATE_TEST_SUITE_P(InfoAndDownload, ShortInformationReply,
                         ::testing::Values(HeadlessOptions::Command::Info,
                                           HeadlessOptions::Command::Download));

TEST_F(HeadlessFixture, AnOfferedNameTakenDuringTheDownloadMovesOnToTheNextFreeOne) {
    SimDeviceConfig config;
    config.Records = {Record(7, 1, 1, 0, 6), Record(8, 0, 0, 0, 1234)};
    Device(config);
    HeadlessOptions o;
    o.Output = (dir / "Brevalon-Results-20261211-090507").string();
    // OfferedName marks the name as one the program chose, not one the user typed. A file that
    // appears under it is then kept, and the results go to the next free name with "-2" appended
    // instead of being refused.
    o.OfferedName = true;
    // Another run saved under the name after this one had chosen it.
    std::ofstream(dir / "Brevalon-Results-20261211-090507.csv") << "the other run's records";

    ASSERT_EQ(Run(o), ExitOk) << err.str();

    EXPECT_EQ(ReadFile(dir / "Brevalon-Results-20261211-090507.csv"), "the other run's records");
    EXPECT_NE(ReadFile(dir / "Brevalon-Results-20261211-090507-2.csv").find("7 ,Quick Test"),
              std::string::npos);
    EXPECT_NE(err.str().find("Saved 2 records to " +
                             (dir / "Brevalon-Results-20261211-090507-2.csv").string()),
              std::string::npos)
        << err.str();
}

// The grid lines of a results file: every line after the marker, titles first.
std::vector<std::string> GridLines(const fs::path& file) {
    std::istringstream in(ReadFile(file));
    std::vector<std::string> lines;
    bool inGrid = false;
    for (std::string line; std::getline(in, line);) {
        // getline splits at LF only, so the CR of each CR LF line end is removed before comparing.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inGrid) lines.push_back(line);
        // The marker is tested after the push, so the marker line itself is left out and
        // collection starts with the titles.
        if (line == "[Start to Write Datum Records]") inGrid = true;
    }
    return lines;
}

TEST_F(HeadlessFixture, ADeviceThatFallsSilentMidDownloadSavesWhatArrivedAndSaysItIsIncomplete) {
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0), Record(2, 0, 0, 0, 0), Record(3, 0, 0, 0, 0)};
    // The device sends two records and then stops answering. The run must save those two, report 2
    // of 3, and exit with ExitDownloadIncomplete.
    Device(config).FallSilentAfterRecord(2);
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    EXPECT_EQ(Run(o), ExitDownloadIncomplete);
    EXPECT_NE(out.str().find("No found the device!"), std::string::npos);
    EXPECT_NE(err.str().find("Incomplete download: the breathalyser stopped answering after 2 of "
                             "3 records. Saved the records that arrived to " +
                             (dir / "out.csv").string() + "."),
              std::string::npos)
        << err.str();
    const auto lines = GridLines(dir / "out.csv");
    ASSERT_EQ(lines.size(), 3u);  // titles and the two records that arrived
    // Rows keep the order in which the device sent them.
    EXPECT_EQ(lines[1].substr(0, 3), "1 ,");
    EXPECT_EQ(lines[2].substr(0, 3), "2 ,");
}

TEST_F(HeadlessFixture, ADeviceUnpluggedMidDownloadIsReportedAtOnceAndWhatArrivedIsSaved) {
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0), Record(2, 0, 0, 0, 0), Record(3, 0, 0, 0, 0)};
    Device(config);
    int records = 0;
    comm.SetReceiveHandler([&](const uint8_t* b, size_t n) {
        Comm1ReceiveData(s, b, n);
        // Pulled out right after the second record packet has come in.
        if (n >= 5 && b[0] == 0xAA && b[4] == 0x84 && ++records == 2)
            comm.SetUnplugged("SIM", true);
    });
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    // The run is on another thread so the wait can be bounded. If the ASSERT fails, the future's
    // destructor still waits for the run to end.
    auto run = std::async(std::launch::async, [&] { return Run(o); });
    // Neither the operation watchdog (11 s) nor a wait for results that can no
    // longer come (5 s) stands between the loss and the report.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(4)), std::future_status::ready);
    EXPECT_EQ(run.get(), ExitDownloadIncomplete);
    EXPECT_NE(out.str().find("No found the device!\nDownload cut off: 2 of 3 records received.\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(err.str().find("Incomplete download"), std::string::npos) << err.str();
    // The titles plus the two records received before the unplug.
    EXPECT_EQ(GridLines(dir / "out.csv").size(), 3u);
}

TEST_F(HeadlessFixture, ADeviceLostBeforeAnyRecordFailsTheDownloadWithoutAFile) {
    SimDeviceConfig config;
    config.Records = {Record(1, 0, 0, 0, 0), Record(2, 0, 0, 0, 0)};
    Device(config);
    comm.SetReceiveHandler([&](const uint8_t* b, size_t n) {
        Comm1ReceiveData(s, b, n);
        // Pulled out as the record memory report comes in.
        if (n >= 5 && b[0] == 0xAA && b[4] == 0x83) comm.SetUnplugged("SIM", true);
    });
    HeadlessOptions o;
    o.Output = (dir / "out").string();

    EXPECT_EQ(Run(o), ExitDownloadFailed);
    EXPECT_NE(err.str().find("stopped answering before any record arrived; nothing was saved"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

}  // namespace

namespace {

// "/dev/ttyACM0" is refused with NoPermission and a group. "/dev/ttyUSB3" is listed but never
// added to FakeComm. After the timeout, each port's cause must be printed, with the group hint for
// the refused one and "not found" for the missing one.
TEST(HeadlessCauses, GivingUpPrintsWhatKeptEachPortFromOpening) {
    std::ostringstream out, err;
    ConsoleUi ui{out, err, false};
    FakeComm comm;
    SharedState s{ui, comm};
    Ports ports;
    ports.names = {"/dev/ttyACM0", "/dev/ttyUSB3"};
    PortOpenCause refused;
    refused.Fault = PortFault::NoPermission;
    refused.Group = "uucp";
    comm.FailOpen("/dev/ttyACM0", refused);
    FixedClock clock{2026, 12, 11, 9, 5, 7};
    HeadlessOptions o;
    o.Action = HeadlessOptions::Command::Info;
    o.TimeoutSeconds = 1;

    EXPECT_EQ(RunHeadless(s, ui, ports, clock, o, err), ExitNoDevice);

    const std::string printed = err.str();
    EXPECT_NE(printed.find("No breathalyser found within 1 s.\n"
                           "Ports that could not be opened:\n"
                           "  /dev/ttyACM0: permission denied. Add your user to the group uucp "
                           "(sudo usermod -aG uucp $USER), then log out and in again.\n"
                           "  /dev/ttyUSB3: not found (unplugged?).\n"),
              std::string::npos)
        << printed;
    // The search is told in words; its stepping draws no progress.
    EXPECT_NE(printed.find("Searching for the breathalyser on /dev/ttyACM0, /dev/ttyUSB3"),
              std::string::npos);
    // No percentage appears, so the search's steps draw no progress bar on the console.
    EXPECT_EQ(printed.find("10%"), std::string::npos);
}

}  // namespace

namespace {

// Existing output files are checked before the search starts, and Opens() stays empty to prove
// that no port was touched.
TEST(HeadlessOutput, AnExistingFileIsRefusedBeforeAnyPortIsOpened) {
    std::ostringstream out, err;
    ConsoleUi ui{out, err, false};
    FakeComm comm;
    SharedState s{ui, comm};
    Ports ports;
    ports.names = {"COM3"};
    comm.AddPort("COM3");
    FixedClock clock{2026, 12, 11, 9, 5, 7};
    const fs::path dir = fs::temp_directory_path() / "brev-headless-existing";
    fs::create_directories(dir);
    std::ofstream(dir / "kept.csv") << "mine";
    HeadlessOptions o;
    o.Output = (dir / "kept").string();

    EXPECT_EQ(RunHeadless(s, ui, ports, clock, o, err), ExitFileNotWritten);
    EXPECT_TRUE(comm.Opens().empty());
    EXPECT_NE(err.str().find("kept.csv exists already; use --force"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "kept.csv"), "mine");

    // So is an existing report, even when the results file is new.
    std::ofstream(dir / "report.pdf") << "my report";
    o.Output = (dir / "new").string();
    o.ReportFile = (dir / "report.pdf").string();
    // The report check has its own exit code. A refused report also stops the new results file
    // from being created.
    EXPECT_EQ(RunHeadless(s, ui, ports, clock, o, err), ExitReportNotWritten);
    EXPECT_TRUE(comm.Opens().empty());
    EXPECT_NE(err.str().find("report.pdf exists already; use --force"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "new.csv"));
    EXPECT_EQ(ReadFile(dir / "report.pdf"), "my report");
    // The output goes back to the existing file and the report is cleared, so the next step tests
    // Overwrite alone.
    o.Output = (dir / "kept").string();
    o.ReportFile.clear();

    // With --force the search runs (and here finds nothing that answers).
    o.Overwrite = true;
    o.TimeoutSeconds = 1;
    EXPECT_EQ(RunHeadless(s, ui, ports, clock, o, err), ExitNoDevice);
    EXPECT_FALSE(comm.Opens().empty());
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(ConsoleText, ControlCharactersAndStrayBytesAreShownEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain \xC3\xBC text\twith tab", "plain \xC3\xBC text\twith tab"},
        {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
        {"before\rafter\n", "before\\x0dafter\\x0a"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"csi \xC2\x9B"
         "2J",
         "csi \\u009b2J"},
        {"latin1 \xE9", "latin1 \\xe9"},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;

    // Everything the console front end prints goes through it: log lines,
    // boxes (whose CR line breaks become line feeds) and questions.
    std::ostringstream out, err;
    ConsoleUi ui{out, err, false};
    ui.LogLine("[Serial NO.]=\x1b[2J");
    ui.SetLogLines({"a\x1b", "b"});
    ui.MessageBox("first\rsecond\x1b[31m");
    ui.Question("replace \x1b]0;x\x07?", true);
    // Log lines go to out, one per line. The box and the question go to err: the box's CR becomes
    // a line feed, and a UI built with false answers the question no and says so.
    EXPECT_EQ(out.str(), "[Serial NO.]=\\x1b[2J\na\\x1b\nb\n");
    EXPECT_EQ(err.str(),
              "first\nsecond\\x1b[31m\nreplace \\x1b]0;x\\x07? -> no (--force answers yes)\n");
}

}  // namespace
