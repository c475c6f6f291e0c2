#pragma once
// The update history's record of a programming run, as the conversation makes
// it at the start of a run and completes it at its close.

#include <ctime>
#include <string>

#include "core/UpdateRunRecord.h"

struct SharedState;

// What is known of the device and the firmware when a run starts.
UpdateRunRecord RunRecordAtStart(const SharedState& s, std::time_t now);

// The name of the bootloader command of a failing step ("0x85 write code").
std::string FailedStepName(unsigned command);
