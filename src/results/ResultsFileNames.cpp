/*
 * Builds the names a results file is offered under: a dated stamp, and numbered variants tried
 * until a free one is found.
 */
#include "results/ResultsFileNames.h"

#include <cstdio>

std::string DatedResultsName(const std::tm& at) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", at.tm_year + 1900,
                  at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec);
    return std::string("Brevalon-Results-") + stamp;
}

std::string NumberedName(const std::string& name, int n) {
    if (n <= 1) return name;
    const size_t part = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // A dot marks an extension only inside the last path part and not as its first character: with
    // n = 2, "a/b.csv" gives "a/b-2.csv" and "a/.cfg" gives "a/.cfg-2".
    const bool hasExtension =
        dot != std::string::npos && (part == std::string::npos || dot > part + 1);
    const size_t at = hasExtension ? dot : name.size();
    return name.substr(0, at) + "-" + std::to_string(n) + name.substr(at);
}
