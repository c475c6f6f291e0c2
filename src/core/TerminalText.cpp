/*
 * Makes arbitrary text printable on a terminal without the terminal acting on it. The input is
 * walked one UTF-8 sequence at a time. Printable sequences are copied unchanged, while control
 * characters and bytes that are not UTF-8 are written as hex escapes through AppendHex.
 */
#include "core/TerminalText.h"

#include "core/Utf8.h"

namespace {

// Writes the digits most significant first: 0x1b with 2 digits gives "1b", 0x9b with 4 gives
// "009b".
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string TerminalText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8Sequence(text, at, cp);
        if (length == 0) {
            // Not UTF-8: the byte itself, as the terminal would otherwise guess.
            AppendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        // Without keepLineBreaks a line feed falls through to the next branch and becomes \x0a.
        if ((cp == '\n' && keepLineBreaks) || cp == '\t') {
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || cp == 0x7F) {
            AppendHex(out, "\\x", static_cast<unsigned>(cp), 2);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            // The 8-bit controls; some terminals act on them as on ESC sequences.
            AppendHex(out, "\\u", static_cast<unsigned>(cp), 4);
        } else {
            // Copies the original bytes of the sequence instead of re-encoding cp.
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}
