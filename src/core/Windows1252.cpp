/*
 * Converts between Windows-1252 bytes and UTF-8 through one 32-entry table for 0x80-0x9F. Every
 * other byte has the same value as its code point, so only that range needs the table.
 */
#include "core/Windows1252.h"

#include <array>

#include "core/Utf8.h"

namespace {

// 0x80-0x9F are the only bytes where Windows-1252 differs from Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char32_t Windows1252ToUnicode(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each byte becomes one to three UTF-8 bytes, so the reserve is only a lower bound.
    for (char c : bytes) AppendUtf8(out, Windows1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8Sequence(utf8, i, cp);
        // A malformed byte costs exactly one '?' and the scan resumes at the next byte; a
        // three-byte sequence cut short yields three '?'.
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += length;
        // ASCII and U+00A0-U+00FF keep their value as a single byte.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // Reverse lookup by linear search. The undefined bytes stored as U+0081 and the like map
        // back to themselves; any other code point becomes '?'.
        for (size_t k = 0; k < kHighControls.size(); ++k) {
            if (kHighControls[k] == cp) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += mapped;
    }
    return out;
}
