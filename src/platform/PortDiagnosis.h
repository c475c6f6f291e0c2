#pragma once
// Why a serial port would not open, found out after the serial library has
// refused it: the port is opened once more by hand to learn the system's own
// error, the owning group of the device is looked up for a permission problem,
// and a port in use is put down to ModemManager when it runs (it takes every
// new USB modem-like port for a while).

#include <functional>
#include <string>

#include "core/PortOpenCause.h"

// How the serial library saw the failure.
enum class SerialOpenError { NotFound, Permission, Other };

struct PortDiagnosis {
    // Opens the device as the serial library would and closes it again; the
    // errno of the failure, 0 when it opened.
    std::function<int(const std::string& path)> TryOpen;
    // The name of a program known to hold new serial ports when it runs, or "".
    std::function<std::string()> PortGrabber;
};

// The system's own ways of finding out.
PortDiagnosis SystemPortDiagnosis();

// The device file of a port name ("ttyACM0" -> "/dev/ttyACM0"; a path stays).
std::string PortDevicePath(const std::string& port);

// The cause of a failed open of port. error and errorText are the serial
// library's view, used where the system's own cannot tell more.
PortOpenCause DiagnosePortOpen(const std::string& port, SerialOpenError error,
                               const std::string& errorText, const PortDiagnosis& diagnosis);

// Unix: the group that owns path ("" when it cannot be told, or it is root's),
// and whether the user is listed in group without this process having it (a
// login older than the membership).
std::string DeviceGroup(const std::string& path);
bool ListedButNotInGroup(const std::string& group);
