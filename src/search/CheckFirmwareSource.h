#pragma once
// Where the firmware of an update check comes from: the firmware server,
// asked again at every check, or, when it cannot be reached, the code file the
// user loaded by hand.

#include "search/FirmwareSteps.h"

struct SharedState;

// Fetches the firmware files again (steps.UpdateBrevalonfirmwareFromWebsite;
// the result is kept in FirmwareFetched). When the fetch fails, the code file
// loaded by hand in this run (SharedState::HandLoadedCodeFile) is made the
// current firmware instead, and the log says so. Without a fetch step nothing
// is fetched and the firmware at hand counts when FirmwareFetched says so (a
// code file given for the run). True when there is firmware to check against.
bool FirmwareForCheck(SharedState& s, const FirmwareSteps& steps);

// Makes the code file loaded by hand the current firmware for this run, saying
// so in the log; false when none was loaded or it is no longer accepted.
bool UseHandLoadedCodeFile(SharedState& s);
