#pragma once
// The words of the status line: where the link stands, and what the ports that
// would not open need from the user.

#include <string>
#include <vector>

#include "core/LinkStatus.h"

struct TextTable;

// After this many passes without a device the status line names the causes of
// the ports that would not open instead of the searching line alone.
inline constexpr int kCausesAfterPasses = 5;

// One line for the status line.
std::string LinkStatusText(const TextTable& texts, const LinkStatus& status);

// What stands in the way of one port, and what to do about it.
std::string PortOpenCauseText(const TextTable& texts, const PortOpenCause& cause);

// The causes of a pass, one text each, in port order.
std::vector<std::string> PortOpenCauseTexts(const TextTable& texts,
                                            const std::vector<PortOpenCause>& causes);
