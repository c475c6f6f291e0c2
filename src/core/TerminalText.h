#pragma once
// Text as it may go to a terminal. Texts from a device or a file (serial
// numbers, free texts, file names) can hold anything; printed raw, an escape
// sequence among them could move the cursor, clear the screen, retitle the
// terminal or hide what stands before it.

#include <string>
#include <string_view>

// Control characters (ESC, CR, BEL, DEL, the 8-bit controls) and bytes that are
// not UTF-8 are shown escaped, as \x1b, \u009b or \xff. A tab stays; a line
// feed stays only with keepLineBreaks.
std::string TerminalText(std::string_view text, bool keepLineBreaks = false);
