#pragma once
// The firmware operations the update button, the conversation and the search
// call: fetching from the maker's web site, making a model's firmware current,
// and the flash programming run. The composition root fills them in; a step
// left empty counts as failed (fetch, load) or absent (no programming run:
// a device in its bootloader is then not connected).

#include <cstdint>
#include <functional>

#include "search/UpdateRunRecord.h"

struct FirmwareSteps {
    // Downloads the firmware files of the list into the store; true when all arrived.
    std::function<bool()> UpdateBrevalonfirmwareFromWebsite;
    // Makes the firmware of the model type current (FirmwareModel, FirmwareVersion,
    // FirmwareMinHardware); true when its file was found and accepted.
    std::function<bool(int modelType)> LoadModelFirmware;
    // Starts a programming run on the connected bootloader: sends its first frame
    // or sets FlashResult.
    std::function<void()> StartFirmwareUpdate;
    // Takes each received byte in bootloader mode (IsBootloaderMode; dispatcher thread).
    std::function<void(uint8_t)> BootReceiveByte;
    // Bytes of bootloader mode were lost before they could be taken (dispatcher
    // thread): the programming run fails its step.
    std::function<void()> BootBytesLost;
    // Keeps a closed programming run in the update history (search thread). It
    // only logs what goes wrong: a history that cannot be written never stops
    // or fails an update. Empty: no history.
    std::function<void(const UpdateRunRecord&)> RecordUpdateRun;
};
