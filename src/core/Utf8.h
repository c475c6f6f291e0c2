#pragma once
// UTF-8, the program's own text form: one encoder and one strict decoder for
// every part that turns code points into text or checks text it was handed.

#include <cstddef>
#include <string>
#include <string_view>

// Appends code point cp to out as UTF-8 (surrogates and values above U+10FFFF
// become U+FFFD, so the result is always well-formed).
void AppendUtf8(std::string& out, char32_t cp);

// The well-formed UTF-8 sequence starting at bytes[at]: its length, with its
// code point in cp; 0 when the bytes there start none (a stray continuation
// byte, an overlong form, a surrogate, a value above U+10FFFF, or a sequence
// cut off by the end of the bytes).
size_t DecodeUtf8Sequence(std::string_view bytes, size_t at, char32_t& cp);

// True when bytes is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
