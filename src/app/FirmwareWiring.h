#pragma once
// The firmware operations of the program as the start-up download, the update
// button, the search and the headless front end call them: the web download,
// the firmware store and the programming run through the bootloader.

#include <string>

#include "search/FirmwareSteps.h"

struct SharedState;

// The program's own firmware steps on s (its firmware places, network and port).
FirmwareSteps ProgramFirmwareSteps(SharedState& s);

// Makes a code file the current firmware of its model, as the settings
// window's Reload does (filed in the store when accepted); false otherwise.
bool LoadCodeFileAsCurrent(SharedState& s, const std::string& file);
