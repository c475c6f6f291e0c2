#pragma once
#include "core/SystemPorts.h"

// The computer's local wall-clock time.
class SystemClock : public Clock {
  public:
    std::tm Now() override;
    // The formats of the system's locale.
    std::string ShortDate(const std::tm& t) override;
    std::string LongTime(const std::tm& t) override;
};
