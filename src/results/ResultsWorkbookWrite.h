#pragma once
// Writing the results grid and the device identity as an .xlsx workbook
// (layout in ResultsWorkbookLayout.h).

#include <ctime>
#include <string>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"

// The workbook as bytes, or why it could not be made.
struct WorkbookBytes {
    std::string Bytes;
    std::string Failure;  // in words; empty when made
    explicit operator bool() const { return Failure.empty(); }
};

// The whole workbook for grid and info, saved at savedAt. The workbook library
// writes to a file, so it is made in the system's temporary folder and its bytes
// are handed back; the caller writes them where they belong.
WorkbookBytes ResultsWorkbookBytes(const ResultsGrid& grid, const TAlcoholInformation& info,
                                   const std::tm& savedAt);
