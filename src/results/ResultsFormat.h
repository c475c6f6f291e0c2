#pragma once
// The results formats behind one interface: the text format (saved under every
// name but ".xlsx") and the Excel workbook (".xlsx"). A reader takes the bytes
// of a file and gives what it holds with its verdict; a writer takes the grid
// and the device identity and gives the bytes of a file. None of them logs,
// asks, shows anything or touches the device information. The results window
// and the headless front end apply an accepted read (ShowResultsFile) and put
// the bytes where they belong (SaveResultsFile); whatever else reads or writes
// results files uses these functions without them.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "results/ResultsFileContent.h"

// --- reading (either format, told apart by the content, not by the name) ---

// Reads the bytes of a results file.
ResultsFileContent ReadResultsContent(std::string_view bytes);

// Reads a results file. A text file is read line by line and only as far as
// needed: a wrong file is known by its first lines, however large it is.
ResultsFileContent ReadResultsFileContent(const std::filesystem::path& path);

// --- writing (grid row 0 holds the titles, column 0 the row numbers) ---

// The lines of a text results file, without line ends.
std::vector<std::string> ResultsFileLines(const ResultsGrid& grid, const TAlcoholInformation& info,
                                          const std::tm& savedAt);

// The bytes of a text results file: its lines, each ended with CR LF.
std::string WriteResultsText(const ResultsGrid& grid, const TAlcoholInformation& info,
                             const std::tm& savedAt);

// The workbook as bytes, or why it could not be made.
struct WorkbookBytes {
    std::string Bytes;
    std::string Failure;  // in words; empty when made
    explicit operator bool() const { return Failure.empty(); }
};

// The bytes of a results workbook (layout in ResultsWorkbookLayout.h). The
// workbook library writes to a file, so it is made in the system's temporary
// folder and its bytes are handed back; the caller writes them where they
// belong.
WorkbookBytes WriteResultsWorkbook(const ResultsGrid& grid, const TAlcoholInformation& info,
                                   const std::tm& savedAt);
