#pragma once
// Where the link to the breathalyser stands, as the status line shows it. The
// search publishes one whenever it changes; the windows and the headless front
// end turn it into words.

#include <cstdint>
#include <string>
#include <vector>

#include "core/PortOpenCause.h"

enum class LinkState {
    Starting,             // before the first search pass
    Searching,            // no device: the ports are probed once a second
    Connected,            // a device answers in its normal mode
    Busy,                 // an operation is open on the connected device
    Bootloader,           // a programming run
    WaitingInUpdateMode,  // a device in its update mode, its update declined by the user
};

// What fleet mode made of the connected device.
enum class FleetNote {
    None,             // nothing (yet): fleet mode off, or the device not told apart yet
    Downloaded,       // downloaded and archived: it may be unplugged (FleetValue: its records)
    Archiving,        // downloaded, the archive has not said yet (FleetValue: its records)
    NotArchived,      // downloaded, but the archive could not take it (yet)
    AlreadyArchived,  // the archive holds every record it reports (FleetValue: its records)
    NoRecords,        // a model whose records are not downloaded
};

struct LinkStatus {
    LinkState State = LinkState::Starting;

    // Searching: the candidate ports of the last pass, the passes since the
    // search began, and the ports of that pass that could not be opened.
    std::vector<std::string> Ports;
    int Passes = 0;
    std::vector<PortOpenCause> Causes;

    // Connected, Busy, Bootloader, WaitingInUpdateMode: the port, and the model once reported.
    std::string Port;
    std::string Model;

    // Busy: the operation (OperationState) and, for a RecordDownload, the records
    // received so far of those the device holds.
    uint8_t Operation = 0;
    int32_t Received = 0;
    int32_t Total = 0;

    // The last link lost, kept until a device is connected again: its port, and
    // for a download cut off, how many of how many records had arrived
    // (LostReceived -1: no download was running).
    std::string LostPort;
    int32_t LostReceived = -1;
    int32_t LostTotal = 0;

    // Connected, in fleet mode: what became of the device, named by FleetDevice
    // (its model and serial number).
    FleetNote Fleet = FleetNote::None;
    std::string FleetDevice;
    int32_t FleetValue = 0;
    std::string FleetProblem;  // NotArchived: why, in the user's words
    // Searching: a programming run stopped after the erase, so the device's
    // firmware is incomplete until it is connected again and the update finished.
    bool UpdateInterrupted = false;

    bool operator==(const LinkStatus&) const = default;
};
