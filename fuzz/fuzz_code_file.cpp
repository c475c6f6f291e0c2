// A firmware code file, as the settings window's Reload and the web download
// read it: the program's line reader, then the decoding with its two sums.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "firmware/CodeFile.h"
#include "firmware/FirmwareFileIo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = Scratch().Write("SUGdefaultscf_KOVAN.txt", data, size);

    std::vector<std::string> lines;
    if (!ReadFirmwareLines(path, lines)) return 0;

    unsigned lastProgress = 0;
    const CodeFileDecoding d = DecodeCodeFile(lines, [&](uint8_t percent) {
        // The bar only moves forward and never past its end.
        FUZZ_CHECK(percent >= lastProgress && percent <= 100);
        lastProgress = percent;
    });
    if (d.Accepted()) {
        // Accepted means both sums matched what the header promised.
        FUZZ_CHECK(d.DecodedSum == d.ExpectedDecodedSum);
        FUZZ_CHECK(d.StoredSum == d.ExpectedStoredSum);
        FUZZ_CHECK(!d.Image.empty());
    } else {
        FUZZ_CHECK(d.Image.empty());
        FUZZ_CHECK(!RejectionText(d, "SUGdefaultscf_KOVAN.txt").empty());
    }
    if (d.Result == CodeFileDecoding::Verdict::NotHexadecimal)
        FUZZ_CHECK(d.BadLine == 4 || d.BadLine == 5);
    return 0;
}
