/*
 * Reads the decoded image and takes it apart line by line. Address lines start with '@', data
 * lines hold hex pairs three characters apart, and the first line containing 'q' ends the image.
 * FirstAddressOutside replays the addresses the bytes would be written to.
 */
#include "firmware/BootImage.h"

#include <algorithm>

#include "core/TextLines.h"

bool ReadDecodedImage(const std::filesystem::path& path, std::vector<std::string>& lines) {
    TextFileLines file = ReadTextLines(path);
    if (!file.Ok()) return false;
    lines = std::move(file.Lines);
    return true;
}

uint32_t HexValue(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        }
        // Unsigned arithmetic keeps only the low 32 bits when there are more than eight digits;
        // "1F" gives 31.
        value = value * 16 + digit;
    }
    return value;
}

// Given "0A 1B ", the pair at 0 is taken, three characters are dropped, then "1B " gives its pair
// and stops; "0A 1" yields only 0x0A.
std::vector<uint8_t> ReadLineBytes(std::string_view line) {
    std::vector<uint8_t> bytes;
    bytes.reserve(line.size() / 3 + 1);
    while (line.size() >= 2) {
        bytes.push_back(static_cast<uint8_t>(HexValue(line.substr(0, 2)) & 0xFF));
        if (line.size() <= 3) break;
        line.remove_prefix(3);
    }
    return bytes;
}

bool ImageHoldsCode(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Tested first, so a line with both 'q' and hex pairs counts as the terminator.
        if (line.find('q') != std::string::npos) return false;
        if (line.find('@') != std::string::npos) continue;
        if (!ReadLineBytes(line).empty()) return true;
    }
    return false;
}

std::optional<uint32_t> FirstAddressOutside(const std::vector<std::string>& lines, uint32_t start,
                                            uint32_t end) {
    // Kept in 64 bits so that address + count cannot wrap near 0xFFFFFFFF.
    uint64_t address = start;
    for (const std::string& line : lines) {
        if (line.find('q') != std::string::npos) break;
        const auto at = line.find('@');
        if (at != std::string::npos) {
            address = HexValue(std::string_view(line).substr(at + 1));
            continue;
        }
        const size_t count = ReadLineBytes(line).size();
        if (count == 0) continue;
        const uint64_t last = address + count - 1;
        // With start 0x8000 and end 0xFFFF, "@FFF8" followed by 16 bytes gives last 0x10007, so
        // the result is 0x10000.
        if (address < start || address > end) return static_cast<uint32_t>(address);
        if (last > end) {
            // The first byte past the end (at the top of the address space, the top).
            return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{end} + 1, 0xFFFFFFFFu));
        }
        address = last + 1;
    }
    return std::nullopt;
}
