#pragma once
// The virtual breathalyser that --demo attaches: a KOVAN with a set of
// generated test records, on a port of its own name. It runs an older firmware
// than the demo firmware files offer, cannot be reset into its bootloader by
// the program, so the program shows its instructions, and its "user" follows
// them: at the next connection it is in its bootloader. A whole code written,
// it restarts with the demo firmware's version.

#include <cstddef>
#include <string>

#include "SimComm.h"

inline constexpr const char* kDemoPortName = "DEMO";
inline constexpr size_t kDemoRecordCount = 50;
inline constexpr const char* kDemoRunningVersion = "201005";  // shown as 2.01.005
inline constexpr const char* kDemoUpdatedVersion = "201006";  // the demo KOVAN firmware's

VirtualBreathalyser& AddDemoDevice(SimComm& comm, size_t records = kDemoRecordCount);
