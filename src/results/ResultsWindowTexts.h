#pragma once
// Texts of the results window about what it shows: a download that the loss of
// the breathalyser cut off part-way.

#include "core/TextTable.h"

// The records that arrived and those the device holds, each with a thousands
// separator ("1,875 of 3,000 records").
inline constexpr TextRef kRecordsOfTotal{"[ResultsWindow]", 0, "%s of %s records"};
// The counts above.
inline constexpr TextRef kIncompleteDownload{
    "[ResultsWindow]", 1,
    "Incomplete download: %s. The breathalyser stopped answering; what arrived can be saved."};

inline constexpr TextRef kResultsWindowTexts[] = {kRecordsOfTotal, kIncompleteDownload};
