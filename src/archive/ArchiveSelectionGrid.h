#pragma once
// The records of one device taken from the archive as the results window's
// grid and device identity, for the exports that the results formats and the
// printable report make of one device's results.

#include <vector>

#include "archive/ArchiveQuery.h"
#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

// A grid with the title row and one row per record, in the order given.
ResultsGrid GridOfRecords(const std::vector<ArchiveRecordRow>& rows, const TextTable& texts);

// The identity the archive keeps of a device.
TAlcoholInformation DeviceInformationOf(const ArchiveDeviceRow& device);
