// Results workbooks in a build without the workbook libraries (the Windows
// check build, for which Debian has no MinGW libxlsxwriter, libzip or expat):
// a workbook is still recognised, so that opening one says why it cannot be
// read instead of calling it a wrong text file, and saving under an .xlsx name
// fails with the reason and leaves any older file as it was. The normal builds
// use ResultsWorkbookWrite.cpp and ResultsWorkbookRead.cpp instead.

#include "results/ResultsFormat.h"
#include "results/ResultsWorkbookRead.h"

namespace {
constexpr const char* kNoWorkbooks = "this build of the program has no workbook support";
}

bool LooksLikeWorkbook(std::string_view firstBytes) {
    return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

ResultsWorkbook ReadResultsWorkbook(std::string_view, const WorkbookBounds&) {
    ResultsWorkbook book;
    book.Failure = kNoWorkbooks;
    return book;
}

WorkbookBytes WriteResultsWorkbook(const ResultsGrid&, const TAlcoholInformation&, const std::tm&) {
    WorkbookBytes book;
    book.Failure = kNoWorkbooks;
    return book;
}
