/*
 * Returns the text after the saved-at key in the first 21 lines of a results file, stopping at the
 * records marker; a file that cannot be opened, or has no such line, gives "".
 */
#include "results/ResultsFileHeader.h"

#include <fstream>

#include "core/Utf8Path.h"

namespace {

constexpr const char* kSavedAtKey = "File Creat Date:";
constexpr const char* kRecordsMarker = "[Start to Write Datum Records]";
// The reader accepts 20 header lines; one more covers the marker itself.
constexpr int kHeaderLines = 21;

}  // namespace

std::string ResultsFileSavedAt(const std::string& fileName) {
    std::ifstream in(PathFromUtf8(fileName), std::ios::binary);
    std::string line;
    for (int i = 0; i < kHeaderLines && std::getline(in, line); ++i) {
        // Binary reading leaves the CR of a CR LF end in the line; without dropping it the marker
        // would never compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == kRecordsMarker) break;
        const size_t at = line.find(kSavedAtKey);
        if (at != std::string::npos) return line.substr(at + std::string(kSavedAtKey).size());
    }
    return {};
}
