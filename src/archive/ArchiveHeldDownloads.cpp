/*
 * Writes a download the archive could not take as a text file in the held-downloads folder, reads
 * such files back, and archives them later. HeldDownloadText writes a fixed first line and then
 * key=value lines, with text values %XX-encoded by Encoded so that no value can break a line.
 * HeldDownloadOf reverses this through Decoded and Number and rebuilds the download with
 * DecodeDownload. HoldDownload picks a file name that sorts by creation. KeepHeldDownloads reads
 * the folder in name order, hands each download to KeepDownload and removes its file once it is
 * kept.
 */
#include "archive/ArchiveHeldDownloads.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "archive/ArchiveKeeping.h"
#include "core/SafeFileWrite.h"
#include "results/RecordDecoding.h"

namespace {

// HeldDownloadOf refuses any text whose first line differs, so changing this line leaves files
// already written with it unread.
constexpr const char* kFirstLine = "brevalon held download 1";
constexpr const char* kExtension = ".held";

// Every byte that could end or bend a line (and the escape itself) as %XX.
std::string Encoded(const std::string& value) {
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is; "a\nb%" becomes "a%0Ab%25".
    // The '%' itself must be encoded, or Decoded would read a literal "%41" in a value as 'A'.
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Only uppercase hex digits are accepted, as Encoded writes them; "%0a" is refused.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Decoded(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // A '%' needs two more characters. For "ab%4" (size 4, '%' at 2), i+2 is 4, not below the
        // size, so the text is refused instead of being read past its end.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexValue(value[i + 1]);
        const int low = HexValue(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Accepts an optional leading '-' and then decimal digits only: "-12" gives -12, while "", "-",
// "+5" and " 5" are refused.
std::optional<long long> Number(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long v = 0;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -v : v;
}

// An error opening or walking the folder ends the walk with the files found so far, and a missing
// folder gives an empty list. The extension must be exactly ".held".
std::vector<std::filesystem::path> HeldFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == kExtension && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    // Named by when they were made: the name's order is the downloads' order.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::filesystem::path HeldDownloadsFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / "held-downloads";
}

// Expects download.Value to point to a download. One-byte numbers are widened with int() so the
// stream writes digits, not characters. Each record line gets its own "line=" entry, in order,
// which is how HeldDownloadOf rebuilds the list.
std::string HeldDownloadText(const ArchiveDownload& download) {
    const Download& d = *download.Value;
    const TAlcoholInformation& i = d.Device;
    std::ostringstream out;
    out << kFirstLine << '\n'
        << "at=" << download.Origin.AtMs << '\n'
        << "pc=" << Encoded(download.Origin.PcName) << '\n'
        << "user=" << Encoded(download.Origin.UserAccount) << '\n'
        << "model=" << Encoded(i.Model) << '\n'
        << "serial=" << Encoded(i.ModelSN) << '\n'
        << "sensor=" << Encoded(i.SensorSN) << '\n'
        << "firmware=" << Encoded(i.SWVer) << '\n'
        << "hardware=" << Encoded(i.HWVer) << '\n'
        << "cal_year=" << i.Cal.Year << '\n'
        << "cal_month=" << int(i.Cal.Month) << '\n'
        << "cal_day=" << int(i.Cal.Day) << '\n'
        << "cal_cycle=" << i.CalCycle << '\n'
        << "language=" << int(i.Language) << '\n'
        << "unit=" << int(i.CUnit) << '\n'
        << "records_held=" << i.TotalNumRec << '\n'
        << "complete=" << (d.Complete ? 1 : 0) << '\n'
        << "device_total=" << d.DeviceTotal << '\n';
    for (const std::string& line : d.RecordLines) out << "line=" << Encoded(line) << '\n';
    return out.str();
}

// Keys may come in any order, and a missing key leaves its starting value (complete true, device
// total 0). Every line must hold '=' and a decodable value. Any key other than the text keys must
// hold a number, so an unknown numeric key is ignored while an unknown key with text refuses the
// file.
std::optional<ArchiveDownload> HeldDownloadOf(const std::string& text, const TextTable& texts) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
    ArchiveDownload download;
    TAlcoholInformation device;
    bool complete = true;
    int deviceTotal = 0;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // Split at the first '=', since Encoded leaves '=' inside a value as it is.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, eq);
        const std::optional<std::string> value = Decoded(line.substr(eq + 1));
        if (!value) return std::nullopt;
        if (key == "line") {
            lines.push_back(*value);
            continue;
        }
        if (key == "pc")
            download.Origin.PcName = *value;
        else if (key == "user")
            download.Origin.UserAccount = *value;
        else if (key == "model")
            device.Model = *value;
        else if (key == "serial")
            device.ModelSN = *value;
        else if (key == "sensor")
            device.SensorSN = *value;
        else if (key == "firmware")
            device.SWVer = *value;
        else if (key == "hardware")
            device.HWVer = *value;
        else {
            const std::optional<long long> n = Number(*value);
            if (!n) return std::nullopt;
            if (key == "at")
                download.Origin.AtMs = *n;
            else if (key == "cal_year")
                device.Cal.Year = static_cast<int32_t>(*n);
            else if (key == "cal_month")
                device.Cal.Month = static_cast<uint8_t>(*n);
            else if (key == "cal_day")
                device.Cal.Day = static_cast<uint8_t>(*n);
            else if (key == "cal_cycle")
                device.CalCycle = static_cast<int32_t>(*n);
            else if (key == "language")
                device.Language = static_cast<uint8_t>(*n);
            else if (key == "unit")
                device.CUnit = static_cast<uint8_t>(*n);
            else if (key == "records_held")
                device.TotalNumRec = static_cast<int32_t>(*n);
            else if (key == "complete")
                complete = *n != 0;
            else if (key == "device_total")
                deviceTotal = static_cast<int>(*n);
        }
    }
    // The stored raw record lines are decoded again here with the caller's texts.
    download.Value = DecodeDownload(device, std::move(lines), complete, deviceTotal, texts, false);
    return download;
}

std::optional<std::filesystem::path> HoldDownload(const std::filesystem::path& dataFolder,
                                                  const ArchiveDownload& download,
                                                  std::string& failure) {
    const std::filesystem::path folder = HeldDownloadsFolder(dataFolder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        failure = ec.message();
        return std::nullopt;
    }
    // Named by when it was made, then by its number in this run: never another's name.
    char name[64];
    // Zero-padding the time to 20 digits keeps name order equal to time order, as HeldFiles needs:
    // AtMs 1234 and Number 1000042 give "00000000000000001234-000042".
    std::snprintf(name, sizeof name, "%020lld-%06llu", static_cast<long long>(download.Origin.AtMs),
                  static_cast<unsigned long long>(download.Value->Number % 1000000));
    FileWriteOptions options;
    // With existing files kept, a taken name comes back as written.Exists, so the loop tries the
    // next name instead of overwriting another held download.
    options.existing = FileWriteOptions::Existing::Keep;
    options.followLinks = false;
    const std::string text = HeldDownloadText(download);
    // The plain name is tried first, then "-2" up to "-99". Any failure other than a taken name
    // stops at once with its reason.
    for (int n = 1; n < 100; ++n) {
        const std::string suffix = n == 1 ? std::string() : "-" + std::to_string(n);
        const std::filesystem::path file = folder / (name + suffix + kExtension);
        const FileWriteResult written = WriteFileSafely(file, text, options);
        if (written) return file;
        if (!written.Exists) {
            failure = written.Failure;
            return std::nullopt;
        }
    }
    failure = std::string(kFailureExists);
    return std::nullopt;
}

// Unparsable files go to Unreadable, count in Left and stay in the folder. On a refusal, that file
// and every later one are added to Left, and the oldest-first order stays for the next run: with 5
// files and a refusal at i 2, Left grows by 3.
HeldDownloadsKept KeepHeldDownloads(const std::filesystem::path& dataFolder, const TextTable& texts,
                                    const ArchiveOptions& options) {
    HeldDownloadsKept result;
    const std::vector<std::filesystem::path> files = HeldFiles(HeldDownloadsFolder(dataFolder));
    for (size_t i = 0; i < files.size(); ++i) {
        // A file that cannot be opened reads as empty text, which HeldDownloadOf refuses, so it is
        // listed as unreadable.
        std::ifstream in(files[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::optional<ArchiveDownload> download = HeldDownloadOf(text, texts);
        if (!download) {
            result.Unreadable.push_back(files[i].string());
            ++result.Left;
            continue;
        }
        const ArchiveKeepResult kept = KeepDownload(dataFolder, *download, nullptr, options);
        if (!kept.Ok()) {
            result.Error = kept.Stored.Error;
            result.Left += static_cast<int>(files.size() - i);
            return result;
        }
        std::error_code ec;
        std::filesystem::remove(files[i], ec);
        ++result.Kept;
    }
    return result;
}
