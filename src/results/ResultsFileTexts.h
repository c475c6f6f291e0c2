#pragma once
// Texts about opening results files and about what counts as alcohol found.

#include "core/TextTable.h"

// File name, the header line.
inline constexpr TextRef kNumberMissingIn{
    "[ResultsFile]", 0,
    "%s was not opened: its line \"%s\" holds no number where a date or a number belongs. The "
    "grid and the device information are unchanged."};
// File name, reason.
inline constexpr TextRef kNotReadFrom{
    "[ResultsFile]", 1,
    "%s was not opened (%s). The grid and the device information are unchanged."};
// The yes/no word for alcohol.
inline constexpr TextRef kAlcoholFoundRule{
    "[ResultsFile]", 2, "Alcohol found: a reading above zero, or the result \"%s\""};

inline constexpr TextRef kResultsFileTexts[] = {kNumberMissingIn, kNotReadFrom, kAlcoholFoundRule};
