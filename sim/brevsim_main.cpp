// brevsim: a virtual breathalyser on a pseudo-terminal, for end-to-end runs of the
// program against a "real" serial port. Prints the port's path as its first line,
// then serves until SIGTERM/SIGINT or --exit-after.
//
// The program opens, probes and closes its ports every second while it searches, so
// the other end comes and goes: while nobody has the port open, reads here fail with
// EIO. That is waited out, and every new connection starts the device's link afresh.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimWire.h"
#include "VirtualBreathalyser.h"
#include "config/Models.h"

#ifdef _WIN32

// Without openpty there is no terminal to serve, so on Windows the program only says so and exits
// with status 1.
int main() {
    std::fprintf(stderr, "brevsim needs pseudo-terminals (POSIX only)\n");
    return 1;
}

#else

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

namespace {

// Set by OnSignal and tested at the top of each loop turn in main; volatile sig_atomic_t is the
// type a signal handler may write and the loop may read.
volatile std::sig_atomic_t g_stop = 0;

// Only raises the flag. A signal that arrives during poll makes it fail with EINTR, and the loop's
// continue goes back to the test of g_stop, so the device stops within one turn.
void OnSignal(int) {
    g_stop = 1;
}

// Defaults match kHelp. ParseOptions fills these fields, ApplyModelTable may replace the code area
// in boot, and main copies everything into a SimDeviceConfig before the device is built.
struct Options {
    size_t records = 0;
    uint32_t recordSet = 1;
    // These are unsigned long so sscanf's %lu and strtoul can write them directly; ParseOptions
    // checks their ranges, so main's narrowing to uint8_t and uint16_t keeps each value.
    unsigned long calDay = 9, calMonth = 3, calYear = 2024, calCycle = 365;
    std::string model{VirtualDefaultModel().Code};
    std::string sw = "201005";
    std::string hw = "1001";
    std::string serial = SimDeviceConfig{}.ModelSN;  // the device's serial number
    bool bootloader = false;
    bool paced = false;
    bool burst = false;
    long statusReplyBytes = -1;  // -1: the whole 0x6A answer
    bool noInfoAnswer = false;
    // long so that a negative strtol result can be caught: the final check in ParseOptions allows
    // only 0 to 0xFFFF.
    long silentAfter = 0;
    uint32_t shortInfo = 0;  // --short-info: payload bytes of the 0x81 report
    // Separates --short-info 0 (an empty report) from no --short-info at all; main copies
    // shortInfo into the config only when this is set.
    bool shortInfoGiven = false;
    double exitAfter = 0;  // seconds; 0: run until killed
    std::string resetRequest = "accept";
    // The bootloader options and faults are parsed straight into this, and main copies it whole
    // into config.Boot.
    SimBootConfig boot;
    std::string modelTable;
    std::string mcu = "STM32";
    double replugAfter = 0;    // seconds; 0: a silent device stays silent
    std::string flashFile;     // where the code area is written; empty: nowhere
    std::string link;          // a symbolic link kept to the terminal; empty: none
    bool bootSummary = false;  // print what the bootloader was asked to do, at the end
    bool help = false;
};

// Printed to standard output by --help; the options and limits it names must stay in step with
// ParseOptions.
const char kHelp[] =
    "usage: brevsim [OPTION]...\n"
    "A virtual breathalyser on a pseudo-terminal. The first line of output is the\n"
    "terminal's path, to be named as the program's serial port; brevsim then serves\n"
    "until SIGTERM or SIGINT (or --exit-after).\n"
    "\n"
    "Device (normal protocol):\n"
    "  --records N            stored test records, 0-65535 (default 0)\n"
    "  --set S                which generated set of records (default 1)\n"
    "  --calibrated DD/MM/YYYY  date of the last calibration (default 09/03/2024)\n"
    "  --cal-cycle DAYS       calibration cycle in days, 0-65535 (default 365)\n"
    "  --model CODE           model code in the reports: Q7301 MIRAX, Q7302 ZET,\n"
    "                         Q7303 KOVAN (default Q7303)\n"
    "  --sw VERSION           software version, six characters, in the device and\n"
    "                         firmware-information reports (0x81, 0x6A); 201005 is\n"
    "                         shown as 2.01.005 (default 201005)\n"
    "  --hw VERSION           hardware version, four characters; 1001 is 1.001\n"
    "                         (default 1001)\n"
    "  --serial TEXT          the device's serial number in its device-information\n"
    "                         and serial-number reports (0x81, 0x61): 1-10 printable\n"
    "                         ASCII characters, sent padded with blanks to ten\n"
    "                         (default KV24000123)\n"
    "  --silent-after K       stop answering after sending record K (default 0: never)\n"
    "  --short-status BYTES   answer the status and firmware-information query 0x6A\n"
    "                         with only its first BYTES payload bytes (the program\n"
    "                         reads 44), or not at all with 0 (default: all of it)\n"
    "  --burst                send reply bursts without pacing: a record request is\n"
    "                         answered with every record at once, without waiting\n"
    "                         for the acknowledgements, and read code (0x8A) sends\n"
    "                         the whole code area, erased bytes too, in replies of\n"
    "                         252 code bytes\n"
    "  --short-info BYTES     send only the first BYTES payload bytes of the device-\n"
    "                         information report 0x81 (a faulty device; it has 54)\n"
    "  --no-info-answer       never answer the device-information request 0x81\n"
    "                         (the search's probe and all else are answered), so\n"
    "                         the device is found but tells nothing about itself\n"
    "  --reset-request WHAT   answer to the reset request 0xA0 \"ResetMCU\": accept\n"
    "                         (A0 22, then the bootloader), silent (no answer, stays),\n"
    "                         refuse (A0 33, stays), by-hand (no answer; the user\n"
    "                         then follows the program's instructions, so the\n"
    "                         next connection finds the bootloader) (default accept)\n"
    "\n"
    "Bootloader (\"Update\" mode):\n"
    "  --bootloader           start in the bootloader\n"
    "  --device-type TEXT     device type it reports; the program puts its MCU family\n"
    "                         in front and looks that up in model.ini (default 410,\n"
    "                         giving STM32410)\n"
    "  --flash-start HEX      first address of the code area (default 08003000)\n"
    "  --flash-end HEX        last address of the code area (default 0801FFFF)\n"
    "  --model-table FILE     take the code area of the device type from a model\n"
    "                         table such as settings/model.ini (overrides the two\n"
    "                         above; with --mcu)\n"
    "  --mcu FAMILY           MCU family section of --model-table (default STM32)\n"
    "  --boot-version TEXT    boot code version and date (default \"BL1.02 2023-11-08\")\n"
    "  --device-number TEXT   device number (default BV24000123)\n"
    "  --erase-step BYTES     bytes between two progress replies of erase and blank\n"
    "                         check (default 16384)\n"
    "  --read-chunk BYTES     code bytes per read-code data reply (default 64)\n"
    "  --programmed           the flash holds old code, so a blank check before an\n"
    "                         erase fails (default: blank)\n"
    "  --new-sw VERSION       software version reported after the reset that follows\n"
    "                         a complete write (default: the version stays)\n"
    "  --no-reset-ack         reset on 0x88 without acknowledging it\n"
    "\n"
    "Bootloader faults (each fires once; frames and replies count from 1 in each\n"
    "programming run, replies from the device-type reply on):\n"
    "  --refuse-frame K       refuse the K-th data frame (default 0: none) ...\n"
    "  --refuse-times N       ... N times in a row (default 1)\n"
    "  --corrupt-reply K      send reply K with a wrong checksum (default 0: none)\n"
    "  --corrupt-data-reply K write the K-th data frame but send its reply with a\n"
    "                         wrong checksum, so the program sends it again\n"
    "                         (default 0: none)\n"
    "  --silent-after-frames K  answer K data frames, then nothing (unplugged\n"
    "                         mid-flash) (default 0: never)\n"
    "  --replug-after SECONDS a device that went silent answers again after this\n"
    "                         long, still in its bootloader (default 0: stays silent)\n"
    "  --wrong-verify         report a verify checksum one off\n"
    "  --frame-time MS        time the device takes to program each data frame\n"
    "                         (default 0)\n"
    "  --duplicate-data-reply K  answer the K-th data frame twice: the same reply\n"
    "                         frame two times in a row (default 0: none)\n"
    "  --writes-outside-area  the bootloader does not guard its code area: write\n"
    "                         addresses outside it are accepted and their bytes\n"
    "                         written there (not into --flash-file); they are\n"
    "                         counted for --boot-summary and summed into the verify\n"
    "                         reply (default: refused with status 0x92)\n"
    "\n"
    "Line and run:\n"
    "  --flash-file FILE      write the code area (0xFF where erased) to FILE each\n"
    "                         time the device leaves its bootloader, and at the end\n"
    "                         (default: nowhere)\n"
    "  --boot-summary         at the end print one line of what the bootloader was\n"
    "                         asked to do over the whole session, e.g.\n"
    "                         \"bootloader: 1 starts, 1 erases, 3 data frames, 0 bytes\n"
    "                         outside the code area\" (starts: 0x80 requests, erases:\n"
    "                         0x82 requests, data frames: accepted 0x85 frames).\n"
    "                         A device left in its bootloader after a finished run\n"
    "                         stays there (it only leaves on 0x88), so a second run\n"
    "                         on it shows here as a second start and erase.\n"
    "  --paced                send at 115200 baud instead of at once\n"
    "  --exit-after SECONDS   end after this long (default 0: run until killed)\n"
    "  --link PATH            keep a symbolic link PATH to the terminal (replacing\n"
    "                         an older link of that name; removed at the end), so a\n"
    "                         program started with --port PATH finds the device\n"
    "                         again after brevsim restarts (default: no link)\n"
    "  --help                 this text\n"
    "\n"
    "Examples:\n"
    "  brevsim --records 50                      a KOVAN with 50 records\n"
    "  brevsim --records 50 --link /tmp/brevsim  the same, always at /tmp/brevsim\n"
    "  brevsim --serial KV26000001 --calibrated 01/02/2024 --records 20\n"
    "                                            a device of a fleet, overdue for its\n"
    "                                            calibration (cycle 365 days)\n"
    "  brevsim --sw 201005 --new-sw 201006       an update from 2.01.005 to 2.01.006\n"
    "  brevsim --bootloader --silent-after-frames 40 --replug-after 15\n"
    "                                            unplugged mid-flash, plugged in again\n"
    "  brevsim --bootloader --mcu MSP430 --device-type F2618 \\\n"
    "          --model-table settings/model.ini  an MSP430F2618 code area\n";

// Points path at target, replacing an older link (not any other file) at once:
// a program that opens path never finds it missing.
bool PlaceLink(const std::string& path, const std::string& target) {
    // lstat does not follow links, so an existing link counts as a link even when its target is
    // gone, while a regular file or directory at path is refused with EEXIST and never replaced.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    // The new link is made beside path and renamed over it. rename replaces the old link in a
    // single step, so there is never a moment when path is missing.
    const std::string fresh = path + ".new";
    // A ".new" left over from an earlier run would make symlink fail with EEXIST.
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) != 0) return false;
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        // The half-made ".new" link is removed so that it does not block the next attempt.
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

void Usage() {
    std::fprintf(stderr, "usage: brevsim [OPTION]...   (brevsim --help lists them)\n");
}

// The code area into path, replacing an older file only once complete.
void WriteFlash(const VirtualBreathalyser& device, const std::string& path) {
    // An empty path means that --flash-file was not given. Every failure below is silent and
    // leaves any older file as it was.
    if (path.empty()) return;
    const std::vector<uint8_t> flash = device.Flash();
    // The bytes go to ".part" first. The rename runs only when every byte was written and fclose
    // succeeded, so path holds either the older image or the whole new one.
    const std::string partial = path + ".part";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(flash.data(), 1, flash.size(), out) == flash.size();
    if (std::fclose(out) == 0 && written) std::rename(partial.c_str(), path.c_str());
}

// The whole text must be read as base-16 digits (strtoul also takes a leading "0x"). For example
// "0801FFFF" gives 0x0801FFFF, while "0801FFFFZ" fails the *end test. The upper bound matters
// where unsigned long is wider than 32 bits.
bool ParseHex(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Same as ParseHex in base 10: trailing text or a value above 0xFFFFFFFF is refused, and out is
// left untouched on failure.
bool ParseCount(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// A serial number the device can send one byte per character and the program
// shows as it stands: 1-10 printable ASCII characters.
bool ParseSerial(const char* text, std::string& out) {
    // Where char is signed, bytes above 0x7F are negative and fail the first comparison. Either
    // way only 0x20 to 0x7E pass, for example "KV24000123", and at most ten of them.
    const std::string serial = text;
    if (serial.empty() || serial.size() > 10) return false;
    for (const char c : serial)
        if (c < 0x20 || c > 0x7E) return false;
    out = serial;
    return true;
}

// Refuses empty or trailing text and negative values, so "1.5" gives 1.5 and "-2" fails. out is
// written even when the parse fails.
bool ParseSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0;
}

// Returns false on any unknown option, missing value or value out of range; main then prints the
// usage and exits with 2. Options without a value are matched first. Any other word must be
// followed by a value, so an unknown option last on the line fails at !value(v), and one with a
// following word fails in the final else.
bool ParseOptions(int argc, char** argv, Options& o) {
    bool refuseTimesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and advances i past it, so the for loop
        // does not read it again as an option.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // Only the branches that call strtoul or strtol set this; the test after the chain then
        // refuses trailing text for them, for example "--records 5x".
        char* end = nullptr;
        bool ok = true;
        double ms = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--bootloader") {
            o.bootloader = true;
        } else if (a == "--link") {
            ok = value(v) && *v != '\0';
            if (ok) o.link = v;
        } else if (a == "--paced") {
            o.paced = true;
        } else if (a == "--burst") {
            o.burst = true;
        } else if (a == "--no-info-answer") {
            o.noInfoAnswer = true;
        } else if (a == "--programmed") {
            o.boot.StartsProgrammed = true;
        } else if (a == "--no-reset-ack") {
            o.boot.AckReset = false;
        } else if (a == "--wrong-verify") {
            o.boot.WrongVerifySum = true;
        } else if (a == "--writes-outside-area") {
            o.boot.WritesOutsideArea = true;
        } else if (a == "--boot-summary") {
            o.bootSummary = true;
        } else if (!value(v)) {
            return false;
        } else if (a == "--records") {
            // The range is checked only after the loop: "--records 70000" is read here and then
            // refused by the final return.
            o.records = std::strtoul(v, &end, 10);
        } else if (a == "--calibrated") {
            // Taken as given, month 13 included: the device reports what it holds.
            ok = std::sscanf(v, "%lu/%lu/%lu", &o.calDay, &o.calMonth, &o.calYear) == 3 &&
                 o.calDay <= 255 && o.calMonth <= 255 && o.calYear <= 0xFFFF;
        } else if (a == "--cal-cycle") {
            // strtoul wraps a negative text to a huge value, which this test also refuses.
            o.calCycle = std::strtoul(v, &end, 10);
            ok = o.calCycle <= 0xFFFF;
        } else if (a == "--set") {
            // Any 32-bit count is accepted; the value only selects which records GenerateRecords
            // makes.
            o.recordSet = static_cast<uint32_t>(std::strtoul(v, &end, 10));
        } else if (a == "--model") {
            o.model = v;
        } else if (a == "--sw") {
            o.sw = v;
        } else if (a == "--hw") {
            o.hw = v;
        } else if (a == "--serial") {
            ok = ParseSerial(v, o.serial);
        } else if (a == "--short-status") {
            // The *v test is needed because strtol on an empty text leaves end at v, which would
            // pass the *end check. "--short-status 44" keeps the first 44 payload bytes, and 0
            // suppresses the answer.
            o.statusReplyBytes = std::strtol(v, &end, 10);
            ok = *v != '\0' && *end == '\0' && o.statusReplyBytes >= 0 &&
                 o.statusReplyBytes <= 65535;
        } else if (a == "--short-info") {
            // Only counts below the report's 54 payload bytes are accepted, so a given value
            // always makes the report shorter.
            ok = ParseCount(v, o.shortInfo) && o.shortInfo < 54;
            o.shortInfoGiven = ok;
        } else if (a == "--silent-after") {
            o.silentAfter = std::strtol(v, &end, 10);
        } else if (a == "--exit-after") {
            ok = ParseSeconds(v, o.exitAfter);
        } else if (a == "--reset-request") {
            o.resetRequest = v;
            // Any word other than these four is refused; main maps each of them to a ResetReply.
            ok = o.resetRequest == "accept" || o.resetRequest == "silent" ||
                 o.resetRequest == "refuse" || o.resetRequest == "by-hand";
        } else if (a == "--device-type") {
            o.boot.DeviceType = v;
        } else if (a == "--flash-start") {
            ok = ParseHex(v, o.boot.FlashStart);
        } else if (a == "--flash-end") {
            ok = ParseHex(v, o.boot.FlashEnd);
        } else if (a == "--model-table") {
            o.modelTable = v;
        } else if (a == "--mcu") {
            o.mcu = v;
        } else if (a == "--boot-version") {
            o.boot.BootVersion = v;
        } else if (a == "--device-number") {
            o.boot.DeviceNumber = v;
        } else if (a == "--erase-step") {
            // A step of 0 is refused.
            ok = ParseCount(v, o.boot.EraseStep) && o.boot.EraseStep > 0;
        } else if (a == "--read-chunk") {
            // One to 252 code bytes per reply; --burst later replaces this value with 252.
            ok = ParseCount(v, o.boot.ReadChunk) && o.boot.ReadChunk > 0 && o.boot.ReadChunk <= 252;
        } else if (a == "--new-sw") {
            o.boot.UpdatedSWVer = v;
        } else if (a == "--refuse-frame") {
            ok = ParseCount(v, o.boot.RefuseDataFrame);
        } else if (a == "--refuse-times") {
            ok = ParseCount(v, o.boot.RefuseTimes);
            refuseTimesGiven = true;
        } else if (a == "--corrupt-reply") {
            ok = ParseCount(v, o.boot.CorruptReply);
        } else if (a == "--corrupt-data-reply") {
            ok = ParseCount(v, o.boot.CorruptDataReply);
        } else if (a == "--duplicate-data-reply") {
            ok = ParseCount(v, o.boot.DuplicateDataReply);
        } else if (a == "--silent-after-frames") {
            ok = ParseCount(v, o.boot.SilentAfterDataFrames);
        } else if (a == "--flash-file") {
            o.flashFile = v;
            ok = !o.flashFile.empty();
        } else if (a == "--replug-after") {
            ok = ParseSeconds(v, o.replugAfter);
        } else if (a == "--frame-time") {
            ok = ParseSeconds(v, ms);
            // Milliseconds are turned into whole microseconds, so 2.5 gives 2500 µs. When the
            // parse fails, ok is false and the function returns before the value is used.
            o.boot.DataFrameTime = std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
        } else {
            return false;
        }
        if (!ok) return false;
        if (end != nullptr && *end != '\0') return false;
    }
    // A refused frame without --refuse-times is refused exactly once; with --refuse-times the
    // given count stands, whatever order the two options came in.
    if (o.boot.RefuseDataFrame != 0 && !refuseTimesGiven) o.boot.RefuseTimes = 1;
    // These three values have no check of their own inside the loop.
    return o.records <= 0xFFFF && o.silentAfter >= 0 && o.silentAfter <= 0xFFFF;
}

// The code area of --mcu and --device-type in --model-table.
bool ApplyModelTable(Options& o) {
    // Without --model-table, the --flash-start and --flash-end values (or their defaults) stand.
    if (o.modelTable.empty()) return true;
    std::FILE* f = std::fopen(o.modelTable.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "brevsim: cannot read %s\n", o.modelTable.c_str());
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    // A file that starts with these three bytes has them removed, so its first line compares as
    // written.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets a text that ends in a newline produce one last empty line; for example "a\nb\n"
    // gives "a", "b" and "".
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        std::string line =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Lines written with CR LF ends lose their CR, so they compare the same as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // On success this overwrites FlashStart and FlashEnd, so the table wins over --flash-start and
    // --flash-end whatever their order on the command line.
    if (!SimCodeAreaFromModelTable(lines, o.mcu, o.boot.DeviceType, o.boot.FlashStart,
                                   o.boot.FlashEnd)) {
        std::fprintf(stderr, "brevsim: no %s%s in %s\n", o.mcu.c_str(), o.boot.DeviceType.c_str(),
                     o.modelTable.c_str());
        return false;
    }
    return true;
}

// Writes as much of pending as the master takes now (it is non-blocking).
void Flush(int master, std::vector<uint8_t>& pending, size_t count) {
    // The master is non-blocking: when the terminal's buffer is full, write returns -1 (EAGAIN)
    // and the loop stops. The unwritten rest stays in pending for the next turn of main's loop.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(master, pending.data() + done, count - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Only the written prefix is removed, so pending[0] is always the next byte still owed to the
    // program.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Parse errors are checked before --help, so "--help --bogus" prints the short usage and exits
    // with 2.
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Runs after parsing, so its code area replaces the one given on the command line.
    if (!ApplyModelTable(options)) return 2;

    SimDeviceConfig config;
    config.ModelCode = options.model;
    config.SWVer = options.sw;
    config.HWVer = options.hw;
    config.ModelSN = options.serial;
    config.InBootloader = options.bootloader;
    config.AnswersDeviceInfo = !options.noInfoAnswer;
    // Any word other than these three means accept; ParseOptions has already refused every other
    // value.
    config.ResetRequest = options.resetRequest == "silent"    ? SimDeviceConfig::ResetReply::Silent
                          : options.resetRequest == "refuse"  ? SimDeviceConfig::ResetReply::Refuse
                          : options.resetRequest == "by-hand" ? SimDeviceConfig::ResetReply::ByHand
                                                              : SimDeviceConfig::ResetReply::Accept;
    config.Boot = options.boot;
    // --burst also makes read code send the whole code area in replies of 252 bytes, replacing
    // --read-chunk.
    if (options.burst) {
        config.Burst = true;
        config.Boot.ReadWholeArea = true;
        config.Boot.ReadChunk = 252;
    }
    // -1 (no --short-status) leaves the config's own length, which is the whole answer.
    if (options.statusReplyBytes >= 0)
        config.StatusReplyBytes = static_cast<uint32_t>(options.statusReplyBytes);
    if (options.shortInfoGiven) config.DeviceInfoBytes = options.shortInfo;
    config.Records = GenerateRecords(options.recordSet, options.records);
    config.CalDay = static_cast<uint8_t>(options.calDay);
    config.CalMonth = static_cast<uint8_t>(options.calMonth);
    config.CalYear = static_cast<uint16_t>(options.calYear);
    config.CalCycle = static_cast<uint16_t>(options.calCycle);
    VirtualBreathalyser device(config);
    if (options.silentAfter > 0)
        device.FallSilentAfterRecord(static_cast<uint16_t>(options.silentAfter));
    device.SetRecording(false);  // a long session would only grow the log

    int master = -1;
    int slave = -1;
    char name[256] = {};
    // name receives the path of the slave side, the path the program is told to open.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Raw mode at 115200 baud on the slave, so the bytes pass through the line discipline
    // unchanged. The settings stay with the terminal after the slave is closed.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(slave, TCSANOW, &tio);
    // Let the program be the only user of the slave side, so its closing is seen here.
    close(slave);
    // Non-blocking, so neither Flush nor read ever stalls the loop; poll is the only place that
    // waits.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    // The link is in place before the path is printed, so a caller that waits for the first line
    // can already open the link.
    if (!options.link.empty() && !PlaceLink(options.link, name)) {
        std::fprintf(stderr, "brevsim: cannot make the link %s: %s\n", options.link.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Flushed at once, because standard output may be a pipe whose buffer would hold the line
    // back.
    std::printf("%s\n", name);
    std::fflush(stdout);

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Ignoring SIGPIPE makes a write to a closed reader return an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // Wire time of one byte, used only when --paced spreads the answers over time.
    const auto byteTime = SimWire::ByteTime();
    std::vector<uint8_t> pending;   // answer bytes not yet written
    Clock::time_point lineStart{};  // when pending[0] began on the wire (paced)
    // True while the program has the port open, as judged by the last read. The change from false
    // to true marks a new connection.
    bool connected = false;
    // When the device was first seen silent; it is kept only while --replug-after is set.
    std::optional<Clock::time_point> silentSince;

    while (!g_stop) {
        // Checked once per turn. Since poll waits at most 50 ms, the run ends about that long
        // after the time is up.
        if (options.exitAfter > 0 &&
            Clock::now() - started >= std::chrono::duration<double>(options.exitAfter)) {
            break;
        }

        // A device that went quiet (unplugged) comes back after --replug-after.
        if (options.replugAfter > 0) {
            // Any turn on which the device answers clears the clock. The first silent turn starts
            // it, and a later turn ends the silence once the time has passed; with --replug-after
            // 15, silence that begins at 40 s ends at the first turn after 55 s.
            if (!device.IsSilent()) {
                silentSince.reset();
            } else if (!silentSince) {
                silentSince = Clock::now();
            } else if (Clock::now() - *silentSince >=
                       std::chrono::duration<double>(options.replugAfter)) {
                device.SetSilent(false);
                silentSince.reset();
            }
        }

        // Nothing leaves before lineStart (the device may still be programming);
        // paced, only the bytes whose wire time has passed.
        int timeoutMs = 50;
        // The device is still busy, for example programming a frame: nothing is written, and a 1
        // ms poll brings the loop back promptly.
        if (!pending.empty() && Clock::now() < lineStart) {
            timeoutMs = 1;
        } else if (!pending.empty()) {
            if (options.paced) {
                const auto now = Clock::now();
                // Whole byte times since lineStart: after 3.5 byte times, due is 3 and the half
                // byte waits for a later turn.
                const auto due = static_cast<size_t>((now - lineStart) / byteTime);
                const size_t count = std::min(due, pending.size());
                const size_t before = pending.size();
                Flush(master, pending, count);
                // lineStart moves forward only by the bytes actually taken. If 3 were due but the
                // terminal took 2, the third stays due on the next turn and no wire time is lost
                // or counted twice.
                lineStart += byteTime * static_cast<int64_t>(before - pending.size());
                timeoutMs = 1;
            } else {
                Flush(master, pending, pending.size());
                // Bytes the terminal could not take yet are retried after 1 ms instead of 50.
                timeoutMs = pending.empty() ? 50 : 1;
            }
        }

        pollfd pfd{master, POLLIN, 0};
        const int ready = poll(&pfd, 1, timeoutMs);
        if (ready < 0) {
            // A signal interrupted the wait; continue goes back to the test of g_stop.
            if (errno == EINTR) continue;
            std::perror("poll");
            break;
        }
        // Timeout: go round again to send pending bytes and check the timers.
        if (ready == 0) continue;

        uint8_t buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            // The first bytes after a disconnection mean a new opener. The device's link starts
            // afresh, and an answer left over from the previous connection is dropped so the new
            // one never receives it.
            if (!connected) {
                connected = true;
                device.ResetLink();
                pending.clear();
            }
            const bool wasInBootloader = device.InBootloader();
            std::vector<uint8_t> answer = device.Receive(std::span<const uint8_t>(buffer, n));
            // Receive can leave the bootloader (for example on a reset), so the flash image is
            // saved at that moment as well as at the end.
            if (wasInBootloader && !device.InBootloader()) WriteFlash(device, options.flashFile);
            // The delay is taken on every reply, so it does not carry over to a later answer.
            const auto busy = device.TakeAnswerDelay();
            if (!answer.empty()) {
                // The delay counts only when nothing is queued. An answer that arrives behind
                // queued bytes follows them at the queue's own pace.
                if (pending.empty()) lineStart = Clock::now() + busy;
                pending.insert(pending.end(), answer.begin(), answer.end());
            }
            // Goes back to poll without sleeping, so a request that arrives in pieces is read
            // without delay.
            continue;
        }
        // poll reported data but none was there, or a signal broke the read: nothing about the
        // connection has changed.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // EIO (or end of file): nobody has the port open. Forget what was going on and
        // look again shortly; poll reports the hang-up at once, so sleep here.
        if (connected) {
            connected = false;
            pending.clear();
            device.ResetLink();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The final flash image is written whether the loop ended by signal, by --exit-after or by a
    // poll error.
    close(master);
    WriteFlash(device, options.flashFile);
    if (options.bootSummary) {
        std::printf(
            "bootloader: %llu starts, %llu erases, %llu data frames, %llu bytes outside "
            "the code area\n",
            static_cast<unsigned long long>(device.StartsReceived()),
            static_cast<unsigned long long>(device.ErasesReceived()),
            static_cast<unsigned long long>(device.DataFramesReceived()),
            static_cast<unsigned long long>(device.BytesWrittenOutsideArea()));
        std::fflush(stdout);
    }
    // Only our own link goes: another brevsim may have taken the name since.
    char target[256] = {};
    // readlink does not terminate the text, so the comparison below builds the string from length.
    // When no link was given, length is not used because of the empty() test.
    const ssize_t length = readlink(options.link.c_str(), target, sizeof target - 1);
    if (!options.link.empty() && length > 0 &&
        std::string(target, static_cast<size_t>(length)) == name)
        unlink(options.link.c_str());
    return 0;
}

#endif
