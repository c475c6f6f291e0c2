#pragma once
// Texts of reading the fleet on the archive server in the archive window: the
// site and PC of each record, the estimated count, and the choice of a site.

#include <array>

#include "core/TextTable.h"

inline constexpr TextRef kFleetSiteColumn{"[FleetReads]", 0, "Site"};
inline constexpr TextRef kFleetPcColumn{"[FleetReads]", 1, "PC"};
inline constexpr TextRef kFleetAboutCount{"[FleetReads]", 2, "about %s records"};
inline constexpr TextRef kFleetEverySite{"[FleetReads]", 3, "Every site"};
inline constexpr TextRef kFleetSentFrom{"[FleetReads]", 4, "Sent from %s (site %s)"};
inline constexpr std::array kFleetReadTexts{kFleetSiteColumn, kFleetPcColumn, kFleetAboutCount,
                                            kFleetEverySite, kFleetSentFrom};
