#include "DemoDevice.h"

#include <chrono>

#include "SimRecords.h"

VirtualBreathalyser& AddDemoDevice(SimComm& comm, size_t records) {
    SimDeviceConfig config;
    config.Records = GenerateRecords(2024, records);
    config.SWVer = kDemoRunningVersion;
    config.ResetRequest = SimDeviceConfig::ResetReply::ByHand;
    config.Boot.UpdatedSWVer = kDemoUpdatedVersion;
    // Slow enough to watch the progress bar: about eight seconds for the demo image.
    config.Boot.DataFrameTime = std::chrono::milliseconds(400);
    return comm.AddDevice(kDemoPortName, config);
}
