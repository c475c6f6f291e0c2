/*
 * Implements the codefile check and make commands and the firmware fetch for the command-line
 * front end. Check reads a code file's lines and decodes them, then prints the header, model type,
 * family offset and sums. It accepts the file only when the decoding accepts it and the image
 * holds code. Make turns a binary, Intel HEX or TI-TXT image into a CodeImage, builds the code
 * file lines from the request's header, and writes them unless the output exists and Force is not
 * set. Each command returns an exit code and writes its diagnostics to err.
 */
#include "app/headless/FirmwareCommands.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/headless/HeadlessRun.h"
#include "config/Models.h"
#include "firmware/BootImage.h"
#include "firmware/CodeFile.h"
#include "firmware/CodeFileMake.h"
#include "firmware/FirmwareFileIo.h"
#include "firmware/FirmwareStore.h"

// Printed after every usage problem in make, through its usage lambda.
const char* const kCodeFileUsage =
    "Usage: brevalon-cli codefile check FILE\n"
    "       brevalon-cli codefile make --model CODE --version V --min-hardware V\n"
    "                    --family FAMILY [--note TEXT] [--format bin|hex|txt]\n"
    "                    [--address HEX] [--force] IMAGE -o FILE\n"
    "\n"
    "check reads a firmware code file and prints its header, MCU family and sums\n"
    "(exit 0 accepted, 8 rejected). make writes a code file from a code image: a\n"
    "plain binary placed at --address (default 0), an Intel HEX file or a TI-TXT\n"
    "file (--format, otherwise taken from the extension: .hex/.ihx Intel HEX, .txt\n"
    "TI-TXT, anything else binary). CODE is the model code (Q7301 MIRAX, Q7302 ZET,\n"
    "Q7303 KOVAN); FAMILY is STM32, MSP430 or another (no offset).\n";

namespace {

// Eight uppercase digits with leading zeros: 0x1A2B prints as "00001A2B".
std::string Hex8(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(value));
    return buffer;
}

std::string Hex2(uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(value));
    return buffer;
}

// False when the file cannot be opened or a read error sets badbit; an empty file gives true with
// no bytes.
bool ReadBytes(const std::string& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(PathFromUtf8(file), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// extension() keeps the dot, and lowering the case makes ".HEX" pick the same format as ".hex".
std::string Extension(const std::string& file) {
    std::string ext = PathFromUtf8(file).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int RunCodeFileCheck(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<std::string> lines;
    if (!ReadFirmwareLines(PathFromUtf8(file), lines)) {
        err << "brevalon-cli: cannot read " << file << '\n';
        return ExitUsage;
    }
    const CodeFileDecoding d = DecodeCodeFile(lines);
    // Header, model and family are printed only when at least eight lines exist, since lines[7]
    // holds the family.
    if (lines.size() >= 8) {
        for (size_t i = 0; i < 4; ++i) out << lines[i] << '\n';
        const int type = ModelTypeOf(ColonValue(lines[0]));
        const std::string_view name = ModelTypeName(type);
        out << "Model type: " << type << " (" << (name.empty() ? "none of the three" : name)
            << ")\n";
        out << "MCU family: " << ColonValue(lines[7]) << ", offset "
            << Hex2(FamilyOffset(ColonValue(lines[7]))) << '\n';
    }
    // The sums are printed only in the two verdicts where they were worked out: a sum mismatch or
    // an accepted file.
    if (d.Result == CodeFileDecoding::Verdict::SumMismatch || d.Accepted()) {
        out << "Code bytes: " << d.CodeBytes << '\n';
        out << "Decoded sum: " << Hex8(d.DecodedSum) << " (line 5 says "
            << Hex8(d.ExpectedDecodedSum) << ")\n";
        out << "Stored sum: " << Hex8(d.StoredSum) << " (line 6 says " << Hex8(d.ExpectedStoredSum)
            << ")\n";
    }
    if (!d.Accepted()) {
        err << "Rejected: " << RejectionText(d, file) << '\n';
        return ExitCodeFileRejected;
    }
    if (!ImageHoldsCode(d.Image)) {
        // Its sums match, but the programming would refuse it.
        err << "Rejected: " << file
            << ": no code before the \"q\" line, so no breathalyser would be programmed from it.\n";
        return ExitCodeFileRejected;
    }
    out << "Accepted.\n";
    return ExitOk;
}

int RunCodeFileMake(const CodeFileMakeRequest& request, std::ostream& out, std::ostream& err) {
    const std::string& input = request.Input;
    const std::string& output = request.Output;
    std::string format = request.Format;
    auto usage = [&](const std::string& problem) {
        err << "brevalon-cli: " << problem << "\n\n" << kCodeFileUsage;
        return ExitUsage;
    };
    uint32_t start = 0;
    // Parsed for every format, though only a binary image uses start, so a bad --address fails
    // even with HEX input.
    if (!HexValue32(request.Address, start)) return usage("--address needs a hexadecimal address");
    if (format.empty()) {
        const std::string ext = Extension(input);
        // Worked example: "fw.IHX" lowers to ".ihx" and picks hex, while a name with no extension
        // gives "" and falls to bin.
        format = (ext == ".hex" || ext == ".ihx") ? "hex" : ext == ".txt" ? "txt" : "bin";
    }
    // Reached only with an explicit --format, because the derived value is always one of the
    // three.
    if (format != "bin" && format != "hex" && format != "txt")
        return usage("--format is bin, hex or txt");

    CodeImage image;
    std::string problem;
    if (format == "bin") {
        std::vector<uint8_t> bytes;
        if (!ReadBytes(input, bytes)) {
            err << "brevalon-cli: cannot read " << input << '\n';
            return ExitUsage;
        }
        // A size over kMaxCodeBytes counts as a rejected image (exit 8), not a usage error like an
        // unreadable file.
        if (bytes.size() > kMaxCodeBytes) {
            err << "brevalon-cli: " << input << ": the code is larger than 16 MiB\n";
            return ExitCodeFileRejected;
        }
        image = BinaryImage(bytes, start);
    } else {
        std::vector<std::string> lines;
        if (!ReadFirmwareLines(PathFromUtf8(input), lines)) {
            err << "brevalon-cli: cannot read " << input << '\n';
            return ExitUsage;
        }
        const bool parsed = format == "hex" ? ParseIntelHex(lines, image, problem)
                                            : ParseTiTxt(lines, image, problem);
        if (!parsed) {
            err << "brevalon-cli: " << input << ": " << problem << '\n';
            return ExitCodeFileRejected;
        }
    }
    std::vector<std::string> file;
    // The image is moved in, and problem is reused for MakeCodeFile's reason.
    if (!MakeCodeFile(request.Header, std::move(image), file, problem)) {
        err << "brevalon-cli: " << problem << '\n';
        return ExitCodeFileRejected;
    }
    std::error_code ec;
    // The check comes after the file is built, so a bad image is reported even when the output
    // exists. An error from exists() leaves it false, and the write is then tried.
    if (!request.Force && std::filesystem::exists(PathFromUtf8(output), ec)) {
        err << "brevalon-cli: " << output << " exists; give --force to replace it\n";
        return ExitFileNotWritten;
    }
    if (!WriteLinesWhole(PathFromUtf8(output), file)) {
        err << "brevalon-cli: " << output << " could not be written\n";
        return ExitFileNotWritten;
    }
    out << "Wrote " << output << ": " << file[4] << ", " << file[5] << '\n';
    return ExitOk;
}

// Success or failure of the whole web download decides between 0 and ExitFetchFailed.
int RunFirmwareFetch(SharedState& s) {
    if (UpdateBrevalonfirmwareFromWebsite(s)) return ExitOk;
    return ExitFetchFailed;
}
