/*
 * Builds the results window's view of one device from archive rows: a six-column grid with a title
 * row, then one row per record with a running number, the counter and the shown texts, plus a
 * colour mark per row; and the device's identity from its archive row.
 */
#include "archive/ArchiveSelectionGrid.h"

#include "results/ResultsTexts.h"

ResultsGrid GridOfRecords(const std::vector<ArchiveRecordRow>& rows, const TextTable& texts) {
    ResultsGrid grid = ResultsGrid::Empty(1, 6);
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(3, 150);
    const TextRef titles[] = {kTitleNumber,        kTitleCounter,     kTitleMeasureMode,
                              kTitleMeasureResult, kTitleMeasureDate, kTitleMeasureTime};
    for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, Text(texts, titles[c]));
    for (const ArchiveRecordRow& r : rows) {
        grid.Rows.push_back({std::to_string(grid.RowCount()), std::to_string(r.Counter),
                             r.ShownMode, r.ShownResult, r.ShownDate, r.ShownTime});
        // Red as the results window draws a download: alcohol and traces alike.
        const std::optional<TestResult> result = ArchivedResult(r);
        // A record whose result cannot be read gets no mark; TestResult::None is green, any other
        // result red.
        grid.Marks.push_back(!result ? "" : *result == TestResult::None ? kMarkGreen : kMarkRed);
    }
    return grid;
}

// Only the model, serial, software version, calibration and calibration cycle are copied; every
// other field keeps its default.
TAlcoholInformation DeviceInformationOf(const ArchiveDeviceRow& device) {
    TAlcoholInformation info;
    info.Model = device.Model;
    info.ModelSN = device.Serial;
    info.SWVer = device.SWVer;
    info.Cal = device.Cal;
    info.CalCycle = device.CalCycle;
    return info;
}
