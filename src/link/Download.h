#pragma once
// The record download ("Download Previous Results"): its start, and the
// record packets that end it. The steps between (device information, record
// memory) are in DeviceReports and MemoryReports.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Download.h"

struct SharedState;
struct TextTable;

// Starts a record download (the window's download button, the headless
// front end's download): clears the results window, then, unless another
// operation is open ("System is busy!"), asks the device for its information.
// With keepShownResults (fleet mode, which may find the device's records all
// archived and read none), the results window keeps what it shows until the
// records arrive.
void StartDownload(SharedState& s, bool keepShownResults = false);

// A record packet (0x84, or 0x85 while OperationState is SingleReply): one
// line of RecordLines, acknowledged Accepted, the last Finished, after which the
// records are decoded into the results window.
void RecordPacket(SharedState& s, uint8_t command);

// The download that ends with these record lines, decoded once and numbered,
// with the device information as it stands now: for the download sink.
DownloadPtr FinishedDownload(SharedState& s, std::vector<std::string> lines, bool complete,
                             int32_t deviceTotal);

// True, after "System is busy!" in the log, while a device operation is open or
// a firmware update is under way (its conversation is due, or the bootloader is
// searched for or programmed). A results file is not opened then: the answers
// still to come would replace the grid, and the device information that the
// file sets is what the update and the next save go by.
bool RefusedWhileBusy(SharedState& s);

// A download that the loss of the device cut off: the records that arrived
// (ProgressCount of them) go to the results window, marked as incomplete, and
// its buttons come back. Run once the dispatcher has stopped. False when no
// record had arrived (nothing is shown; the buttons still come back) or when
// every record had arrived after all.
bool ShowCutOffDownload(SharedState& s);

// "1,875 of 3,000 records": the counts with a thousands separator.
std::string RecordsOfTotalText(const TextTable& texts, int64_t received, int64_t total);
