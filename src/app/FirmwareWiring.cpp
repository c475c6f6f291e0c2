/*
 * Collects the program's firmware operations on one SharedState into a FirmwareSteps of lambdas,
 * and reloads a code file named by a UTF-8 string as the current firmware.
 */
#include "app/FirmwareWiring.h"

#include "core/SharedState.h"
#include "core/Utf8Path.h"
#include "firmware/BootProtocol.h"
#include "firmware/FirmwareStore.h"

FirmwareSteps ProgramFirmwareSteps(SharedState& s) {
    // Every lambda captures s by reference, so s must outlive the returned steps.
    FirmwareSteps steps;
    steps.UpdateBrevalonfirmwareFromWebsite = [&s] { return UpdateBrevalonfirmwareFromWebsite(s); };
    steps.LoadModelFirmware = [&s](int modelType) {
        // Only FirmwareLoad::Loaded reads as true; every other outcome of the load is false.
        return LoadModelFirmware(s, static_cast<uint8_t>(modelType)) == FirmwareLoad::Loaded;
    };
    steps.StartFirmwareUpdate = [&s] { StartFirmwareUpdate(s); };
    steps.BootReceiveByte = [&s](uint8_t byte) { BootReceiveByte(s, byte); };
    steps.BootBytesLost = [&s] { BootBytesLost(s); };
    return steps;
}

bool LoadCodeFileAsCurrent(SharedState& s, const std::string& file) {
    return ReloadCopyCode(s, PathFromUtf8(file));
}
