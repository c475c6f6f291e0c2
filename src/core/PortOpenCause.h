#pragma once
// Why a serial port could not be opened. The serial component keeps the cause
// of its last failed open beside OpenCommon (which itself only says true or
// false), so the search can tell the user what stands in the way: a port that
// is missing, one the user may not open, one another program holds.

#include <string>

enum class PortFault {
    None,          // opened, or nothing known
    Missing,       // no such device (unplugged, wrong name)
    NoPermission,  // the user may not open it (not in the serial group)
    InUse,         // another program holds it
    Other,         // any other failure; Detail has the system's words
};

struct PortOpenCause {
    std::string Port;
    PortFault Fault = PortFault::None;
    // NoPermission: the group that owns the device ("dialout" on Debian and
    // Ubuntu, "uucp" on Arch and Fedora), empty when unknown; and whether the
    // user is listed in that group already (then only a new login is missing).
    std::string Group;
    bool ListedInGroup = false;
    // InUse: the program known to grab such ports ("ModemManager") when it runs.
    std::string Holder;
    // Other: what the system said.
    std::string Detail;

    bool operator==(const PortOpenCause&) const = default;
};

// The fault an errno of open(2) on a serial device stands for.
PortFault PortFaultOfErrno(int error);
