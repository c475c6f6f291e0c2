#pragma once
// Texts of the results window beyond its captions: where a save went, why it
// failed, a file that is not a results file, the detail pop-up's hint. They
// share the language file's [Status] section with the status line.

#include "core/TextTable.h"

// Path.
inline constexpr TextRef kSavedTo{"[Status]", 23, "Results saved to %s"};
// Path, reason.
inline constexpr TextRef kNotSavedTo{"[Status]", 24, "Results not saved to %s: %s"};
inline constexpr TextRef kOpenedFrom{"[Status]", 25, "Results opened from %s"};
inline constexpr TextRef kNotAResultsFile{
    "[Status]", 26,
    "%s is not a results file: no \"[Start to Write Datum Records]\" line within its first 21 "
    "lines. The grid is unchanged."};
inline constexpr TextRef kGridHint{
    "[Status]", 27,
    "Enter: details of the row  Ctrl+C: copy the selected cells  Ctrl+S: save  Ctrl+O: open  "
    "Esc: close"};

inline constexpr TextRef kResultsStatusTexts[] = {kSavedTo, kNotSavedTo, kOpenedFrom,
                                                  kNotAResultsFile, kGridHint};
