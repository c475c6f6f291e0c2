#pragma once
// The name a results file is offered under: the program's name and the time,
// so that one download does not meet the file of the last one.

#include <ctime>
#include <string>

// "Brevalon-Results-YYYYMMDD-HHMMSS" (no extension).
std::string DatedResultsName(const std::tm& at);

// The n-th choice of a name for a save that may not replace anything: the name
// itself for n = 1, then "-2", "-3" ... before the extension of its last part
// (or at its end when it has none).
std::string NumberedName(const std::string& name, int n);
