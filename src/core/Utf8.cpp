/*
 * Encodes code points as UTF-8 and decodes one strict sequence at a time. IsValidUtf8 walks the
 * text with DecodeUtf8Sequence, so validation accepts exactly the forms the decoder accepts.
 */
#include "core/Utf8.h"

#include <cstdint>

void AppendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so an invalid value is always written as the three
    // bytes of U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Precondition: at < bytes.size(), since bytes[at] is read without a check; a later byte beyond
// the end is caught by the length test.
size_t DecodeUtf8Sequence(std::string_view bytes, size_t at, char32_t& cp) {
    const auto b0 = static_cast<uint8_t>(bytes[at]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms; 0xF5 and
    // above are left out because they start values above U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(bytes[at + k]);
        if ((b & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    // Catches overlong and out-of-range forms that passed the lead-byte test: E0 80 80 gives 0 <
    // 0x800, and F4 90 80 80 gives 0x110000 > 0x10FFFF.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    cp = value;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8Sequence(bytes, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}
