#pragma once
// The serial ports Windows lists in the registry: the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM. Plain Win32, no Qt, so that
// it can be built and tried on its own; the port lister of the program uses it
// on Windows.

#ifdef _WIN32

#include <string>
#include <vector>

// The data of every text value of the key (the port names, such as COM3), in
// UTF-8 and in the order in which the registry lists the values. Values of
// another type are passed over. Empty when the key cannot be opened.
std::vector<std::string> RegistryComPortList();

#endif
