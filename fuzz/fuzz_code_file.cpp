// A firmware code file, as the settings window's Reload and the web download
// read it: the program's line reader, then the decoding with its two sums.

#include <algorithm>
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
        // One image line for every body line, but for the address lines of an
        // STM32 file, which the bootloader does not need. A body of address lines
        // alone (sums 0) is accepted and leaves an STM32 image empty.
        const auto addressLines = static_cast<size_t>(std::count_if(
            lines.begin() + 8, lines.end(),
            [](const std::string& line) { return line.find('@') != std::string::npos; }));
        const size_t body = lines.size() - 8;
        FUZZ_CHECK(d.Image.size() == (d.Family == "STM32" ? body - addressLines : body));
    } else {
        FUZZ_CHECK(d.Image.empty());
        FUZZ_CHECK(!RejectionText(d, "SUGdefaultscf_KOVAN.txt").empty());
    }
    if (d.Result == CodeFileDecoding::Verdict::NotHexadecimal)
        FUZZ_CHECK(d.BadLine == 4 || d.BadLine == 5);
    return 0;
}
