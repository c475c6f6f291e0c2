#pragma once
// One test record as the device stores it, and what it means.

#include <cstdint>

#include "core/AlcoholInformation.h"

// One decoded test record: the fields of its packet, as the device sent them.
struct TestRecord {
    int Counter = 0;
    unsigned TestType = 0;    // 0 active, 1 quick, 2 passive (3 shown as active)
    unsigned ResultKind = 0;  // 1: a quick or passive test shows a yes/no word
    unsigned UnitCode = 0;
    int Reading = 0;  // raw: the last digit is below the display's resolution
    TDate Date;
    TTime Time;
    int SecondReading = 0;
    uint8_t Temperature = 0;
    uint8_t Slope = 0;

    bool operator==(const TestRecord&) const = default;
};

// What a test found, in one meaning for every view:
// - Alcohol: what is shown says so (a reading above zero, or the alcohol word);
// - Trace: the device measured something (a raw reading above zero) that is
//   shown as zero at the display's resolution ("0.00 mg/l", "No Alcohol");
// - None: nothing measured.
// The results grid draws both Alcohol and Trace red. Records read from a
// results file hold only the shown values, so they are Alcohol or None.
enum class TestResult : uint8_t { None = 0, Trace = 1, Alcohol = 2 };

// True when the record's result is shown as the yes/no word instead of a reading.
inline bool ShowsResultWord(const TestRecord& r) {
    return r.ResultKind == 1 && (r.TestType == 1 || r.TestType == 2);
}

// The result of a downloaded record, from its raw values.
inline TestResult ResultOf(const TestRecord& r) {
    // The word says "Alcohol" above 5; a reading is shown without its last digit.
    const bool shownAlcohol = ShowsResultWord(r) ? r.Reading > 5 : r.Reading / 10 > 0;
    if (shownAlcohol) return TestResult::Alcohol;
    return r.Reading > 0 ? TestResult::Trace : TestResult::None;
}

// The result of a record known only by what is shown (a results file).
inline TestResult ResultOfShown(bool shownAlcohol) {
    return shownAlcohol ? TestResult::Alcohol : TestResult::None;
}

// "alcohol", "trace", "none": the words of the command line and of exports.
inline const char* ResultName(TestResult r) {
    switch (r) {
        case TestResult::Alcohol:
            return "alcohol";
        case TestResult::Trace:
            return "trace";
        default:
            return "none";
    }
}
