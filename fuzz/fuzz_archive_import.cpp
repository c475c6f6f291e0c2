// The archive's reading of results file rows: each data row of an accepted
// file becomes a record (counter, date and time read from the row's text) or
// is named as unreadable; a record keeps the row's values as they stand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "archive/ArchiveRecordValues.h"
#include "results/ResultsFileContent.h"
#include "results/ResultsFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ResultsFileContent content = ReadResultsContent(bytes);
    static const ShownWords words = ShownWordsOf(TextTable{});
    int row = 0;
    for (const auto& fields : content.Rows) {
        ++row;
        const auto record = RecordOfFileRow(fields, row, words);
        if (!record) continue;
        FUZZ_CHECK(record->SourceRow == row);
        FUZZ_CHECK(record->Counter >= 0 && record->Counter <= 65535);
        FUZZ_CHECK(fields.size() >= 5 && record->ShownDate == fields[3] &&
                   record->ShownTime == fields[4]);
        // The packed date and time keep the year and the order of the day.
        const int64_t taken = PackTaken(record->Date, record->Time);
        FUZZ_CHECK(taken >= 0 && (taken >> 40) == record->Date.Year);
        FUZZ_CHECK(TakenDayStart(record->Date.Year, record->Date.Month, record->Date.Day) <= taken);
        FUZZ_CHECK(taken <= TakenDayEnd(record->Date.Year, record->Date.Month, record->Date.Day));
    }
    return 0;
}
