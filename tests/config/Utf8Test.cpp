// The program's one UTF-8 encoder and strict decoder, at the edges of each
// sequence length and on the forms that are not UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "core/Utf8.h"

namespace {

TEST(Utf8, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
    struct Case {
        char32_t cp;
        const char* bytes;
    };
    // U+0000 is checked as one zero byte below.
    for (const Case c :
         {Case{0x00, ""}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"}, Case{0x7FF, "\xDF\xBF"},
          Case{0x800, "\xE0\xA0\x80"}, Case{0x20AC, "\xE2\x82\xAC"}, Case{0xFFFF, "\xEF\xBF\xBF"},
          Case{0x10000, "\xF0\x90\x80\x80"}, Case{0x10FFFF, "\xF4\x8F\xBF\xBF"},
          // A surrogate or a value beyond Unicode becomes U+FFFD.
          Case{0xD800, "\xEF\xBF\xBD"}, Case{0xDFFF, "\xEF\xBF\xBD"},
          Case{0x110000, "\xEF\xBF\xBD"}}) {
        std::string out;
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, c.cp == 0 ? std::string("\0", 1) : std::string(c.bytes))
            << std::hex << static_cast<unsigned>(c.cp);
        EXPECT_TRUE(IsValidUtf8(out));
        char32_t back = 0;
        EXPECT_EQ(DecodeUtf8Sequence(out, 0, back), out.size());
        if (c.cp < 0xD800 || (c.cp > 0xDFFF && c.cp <= 0x10FFFF)) EXPECT_EQ(back, c.cp);
    }
}

TEST(Utf8, DecodesOnlyWellFormedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t length;  // 0: no sequence starts at byte 0
        char32_t cp;
    };
    const Case cases[] = {
        {"ASCII", "A", 1, 'A'},
        {"two bytes, followed by more", "\xC3\xA9x", 2, 0xE9},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"four bytes", "\xF0\x9F\x8D\xBA", 4, 0x1F37A},
        {"stray continuation byte", "\x80", 0, 0},
        {"overlong two bytes", "\xC0\x80", 0, 0},
        {"overlong three bytes", "\xE0\x80\x80", 0, 0},
        {"overlong four bytes", "\xF0\x80\x80\x80", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"lead byte F5", "\xF5\x80\x80\x80", 0, 0},
        {"cut off by the end", "\xE2\x82", 0, 0},
        {"continuation missing", "\xE2\x41\x41", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(DecodeUtf8Sequence(c.bytes, 0, cp), c.length) << c.name;
        if (c.length > 0) EXPECT_EQ(cp, c.cp) << c.name;
        EXPECT_EQ(IsValidUtf8(c.bytes.substr(0, c.length == 0 ? c.bytes.size() : c.length)),
                  c.length > 0)
            << c.name;
    }
}

}  // namespace
