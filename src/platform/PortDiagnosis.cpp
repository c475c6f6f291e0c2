/*
 * Works out why a serial port would not open. The device is opened again by hand to get the
 * system's own error number, which takes precedence over the library's coarse error class. For a
 * permission fault, the device's group and the user's standing in it are looked up; for a port in
 * use, a known port-holding process is searched for. The Unix probes come in through
 * PortDiagnosis, so DiagnosePortOpen runs with whatever probes it is given, and with none on other
 * systems.
 */
#include "platform/PortDiagnosis.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#define BREV_UNIX_PORTS 1
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef BREV_UNIX_PORTS
int TryOpenDevice(const std::string& path) {
    // Nonblocking so that a port waiting for carrier cannot hang the probe, and without becoming
    // the controlling terminal; the descriptor is closed at once because only the error matters.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// ModemManager probes every new ACM port for some seconds and may keep it.
std::string RunningPortGrabber() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    std::string found;
    while (const dirent* entry = ::readdir(proc)) {
        // Only the numeric entries of /proc are processes.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        // comm holds the process name followed by a newline, which getline drops.
        if (std::getline(comm, name) && name == "ModemManager") {
            found = name;
            break;
        }
    }
    ::closedir(proc);
    return found;
}
#endif

}  // namespace

PortDiagnosis SystemPortDiagnosis() {
    PortDiagnosis d;
#ifdef BREV_UNIX_PORTS
    d.TryOpen = TryOpenDevice;
    d.PortGrabber = RunningPortGrabber;
#endif
    return d;
}

std::string PortDevicePath(const std::string& port) {
#ifdef BREV_UNIX_PORTS
    if (!port.empty() && port[0] != '/') return "/dev/" + port;
#endif
    return port;
}

std::string DeviceGroup(const std::string& path) {
#ifdef BREV_UNIX_PORTS
    struct stat st {};
    // A missing file, or a device owned by group 0, names no group to report.
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0) return {};
    // Only a group that may read and write the device helps.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? std::string(g->gr_name) : std::string();
#else
    (void)path;
    return {};
#endif
}

bool ListedButNotInGroup(const std::string& group) {
#ifdef BREV_UNIX_PORTS
    const ::group* g = ::getgrnam(group.c_str());
    const passwd* user = ::getpwuid(::getuid());
    if (!g || !user) return false;
    const gid_t gid = g->gr_gid;
    // The effective group and the supplementary list show what this process holds now; the account
    // database is consulted only after that, so true means the user is listed for the group but
    // this process does not hold it.
    if (::getegid() == gid) return false;
    // Called with 0, getgroups returns only the count.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        if (::getgroups(count, groups.data()) == count)
            for (const gid_t held : groups)
                if (held == gid) return false;
    }
    if (user->pw_gid == gid) return true;
    for (char** member = g->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) == 0) return true;
    return false;
#else
    (void)group;
    return false;
#endif
}

PortOpenCause DiagnosePortOpen(const std::string& port, SerialOpenError error,
                               const std::string& errorText, const PortDiagnosis& diagnosis) {
    PortOpenCause cause;
    cause.Port = port;
    const std::string path = PortDevicePath(port);
    // The system's own answer, where it can be had.
    const int systemError = diagnosis.TryOpen ? diagnosis.TryOpen(path) : -1;
    PortFault fault = PortFault::Other;
    if (systemError > 0) {
        fault = PortFaultOfErrno(systemError);
        if (fault == PortFault::Other) cause.Detail = std::strerror(systemError);
    } else if (error == SerialOpenError::NotFound) {
        fault = PortFault::Missing;
    } else if (error == SerialOpenError::Permission) {
        // It opens by hand (or cannot be tried): the library refused because
        // another program has the port locked. On Windows a port another
        // program holds is refused as "access denied" too.
        fault = PortFault::InUse;
    } else {
        cause.Detail = errorText;
    }
    cause.Fault = fault;
    // Group details are gathered only for a permission fault; Group stays empty unless the
    // device's group may both read and write it.
    if (fault == PortFault::NoPermission) {
        cause.Group = DeviceGroup(path);
        if (!cause.Group.empty()) cause.ListedInGroup = ListedButNotInGroup(cause.Group);
    }
    if (fault == PortFault::InUse && diagnosis.PortGrabber) cause.Holder = diagnosis.PortGrabber();
    return cause;
}
