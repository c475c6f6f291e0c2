#pragma once
// The serial port list of a test: the names it sets, in its order.

#include <string>
#include <vector>

#include "core/SystemPorts.h"

struct ListedPorts : PortLister {
    std::vector<std::string> names;
    std::vector<std::string> GetComPortList() override { return names; }
};
