/*
 * Builds the update history's record of a firmware programming run and turns a failing bootloader
 * command into a readable step label. RunRecordAtStart copies the device's identity and the
 * firmware's version and code file from the shared state under its info lock. It then replaces the
 * model text with its type name where one exists, and drops the starting version when the boot
 * state says an earlier run left the flash incomplete. FailedStepName matches the command against
 * the known bootloader codes and prints the code, followed by the step's name when one matched.
 */
#include "search/UpdateRunRecord.h"

#include <cstdio>
#include <mutex>

#include "config/Models.h"
#include "core/SharedState.h"

UpdateRunRecord RunRecordAtStart(const SharedState& s, std::time_t now) {
    UpdateRunRecord r;
    r.StartedAt = now;
    {
        // The five fields are read under InfoLock together, so a reply being parsed at the same
        // time cannot leave the record with a serial from one device and a version from another.
        std::lock_guard lock(s.InfoLock);
        r.Serial = s.DeviceInfo.ModelSN;
        r.Model = s.DeviceInfo.Model;
        r.FromVersion = s.DeviceInfo.SWVer;
        r.ToVersion = s.FirmwareVersion;
        r.CodeFile = s.FirmwareCodeFile;
    }
    // MIRAX, ZET, KOVAN, whichever text the model came as.
    const std::string_view name = ModelTypeName(ModelTypeOf(r.Model));
    // An empty type name keeps the model text exactly as the device reported it.
    if (!name.empty()) r.Model = std::string(name);
    // A device whose flash an earlier run left incomplete has no version.
    if (s.Boot.FlashIncomplete.load()) r.FromVersion.clear();
    return r;
}

std::string FailedStepName(unsigned command) {
    const char* name = "";
    switch (command) {
        case 0x44:
            name = "start refused";
            break;
        case 0x80:
            name = "start";
            break;
        case 0x81:
            name = "erase user information";
            break;
        case 0x82:
            name = "erase main flash";
            break;
        case 0x83:
            name = "verify blank";
            break;
        case 0x84:
            name = "write address";
            break;
        case 0x85:
            name = "write code";
            break;
        case 0x86:
            name = "end of code";
            break;
        case 0x87:
            name = "verify code";
            break;
        case 0x88:
            name = "reset";
            break;
        case 0x8A:
            name = "read code";
            break;
        case 0x8B:
            name = "device type";
            break;
        case 0x8C:
            name = "boot code version";
            break;
        case 0x8D:
            name = "device number";
            break;
        default:
            break;
    }
    // The switch compares the full value but the print masks it to one byte. So 0x85 gives "0x85
    // write code", 0x99 gives "0x99", and 0x185 gives "0x85" with no name.
    char text[64];
    std::snprintf(text, sizeof text, *name ? "0x%02X %s" : "0x%02X", command & 0xFFu, name);
    return text;
}
