#pragma once
// Texts of the three results a test can have (alcohol, trace, none) where the
// report, the chart and the archive window name a trace, as (section, offset,
// fallback) lookups in the language file. Format texts fill each "%s" in order.

#include "core/TextTable.h"

inline constexpr TextRef kMeaningTraces{"[ResultMeaning]", 0, "Traces:"};
inline constexpr TextRef kMeaningModeLine{"[ResultMeaning]", 1,
                                          "%s tests, %s with alcohol, %s with a trace"};
inline constexpr TextRef kMeaningTrace{"[ResultMeaning]", 2, "Trace"};
inline constexpr TextRef kMeaningRawReading{"[ResultMeaning]", 3, "Raw reading"};
inline constexpr TextRef kMeaningTraceHint{
    "[ResultMeaning]", 4,
    "Trace: the breathalyser measured alcohol below the display's resolution, so the reading "
    "is shown as zero (or as no alcohol); the row is red."};

inline constexpr TextRef kResultMeaningTexts[] = {
    kMeaningTraces, kMeaningModeLine, kMeaningTrace, kMeaningRawReading, kMeaningTraceHint,
};
