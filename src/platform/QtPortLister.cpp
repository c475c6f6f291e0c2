#include "platform/QtPortLister.h"

#include <utility>

#ifdef _WIN32
// The value names of SERIALCOMM hold backslashes (\Device\Serial0), which
// QSettings would take as sub-keys, so the key is read with the plain API.
#include "platform/RegistryPorts.h"
#else
#include <QSerialPortInfo>
#endif

QtPortLister::QtPortLister(std::vector<std::string> explicitPorts)
    : explicitPorts_(std::move(explicitPorts)) {}

std::vector<std::string> QtPortLister::GetComPortList() {
    if (!explicitPorts_.empty()) return explicitPorts_;
#ifdef _WIN32
    return RegistryComPortList();
#else
    std::vector<std::string> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back(info.systemLocation().toStdString());
    return ports;
#endif
}
