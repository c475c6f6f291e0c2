#include "results/ResultsFileNames.h"

#include <cstdio>

std::string DatedResultsName(const std::tm& at) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", at.tm_year + 1900,
                  at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec);
    return std::string("Brevalon-Results-") + stamp;
}
