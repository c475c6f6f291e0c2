/*
 * Converts received bytes to text: a hex pair, one character per byte, or a lenient UTF-8 decoder
 * that rebuilds each code point and encodes it again through AppendUtf8.
 */
#include "link/ByteText.h"

#include "core/Utf8.h"

std::string HexPair(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The high nibble picks the first digit and the low nibble the second, e.g. 0x3C gives "3C".
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string BytesToText(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) AppendUtf8(out, bytes[i]);
    return out;
}

std::string DecodeUtf8(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    size_t i = 0;
    while (i < count) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            i += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            if (i + 1 >= count) break;  // cut off at the end: dropped
            // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which AppendUtf8 writes out again.
            AppendUtf8(out, ((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu));
            i += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            if (i + 2 >= count) break;
            AppendUtf8(out, ((lead & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) |
                                (bytes[i + 2] & 0x3Fu));
            i += 3;
        } else {
            i += 1;  // stray continuation byte or four-byte lead: skipped
        }
    }
    return out;
}
