#pragma once
// The name a results file is offered under: the program's name and the time,
// so that one download does not meet the file of the last one.

#include <ctime>
#include <string>

// "Brevalon-Results-YYYYMMDD-HHMMSS" (no extension).
std::string DatedResultsName(const std::tm& at);
