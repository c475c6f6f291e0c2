#pragma once
// A device date and time as the reports, the results window and the report
// show them.

#include <string>

#include "core/AlcoholInformation.h"

std::string DateText(const TDate& date);  // dd/mm/yyyy
std::string TimeText(const TTime& time);  // h:mm:ss
