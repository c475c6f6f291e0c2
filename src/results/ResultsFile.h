#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "results/ResultsFormat.h"

struct SharedState;

// The name a results file is saved under: ".csv" is appended unless the chosen
// name contains ".csv" or ".xls" (case-sensitive).
std::string ResultsFileName(const std::string& chosen);

// Whether a results file of that name is saved as an .xlsx workbook; every other
// name is saved in the text format.
bool SavesAsWorkbook(const std::string& fileName);

// How a save ended: written, left undone because the user kept the existing
// file, or failed (Failure says why, in words).
struct ResultsSave {
    enum class Outcome { Saved, Declined, Failed };
    Outcome Result = Outcome::Failed;
    std::string Failure;
    std::string FileName;  // the name written (or meant), as ResultsFileName gives it
    explicit operator bool() const { return Result == Outcome::Saved; }
};

// How the name of a save came about: chosen by the user, or offered by the
// program (the dated name), which moves on to the next free name.
enum class ResultsNaming { Chosen, Offered };

// Save button after the dialog: name rule, overwrite question (Yes/No/Cancel)
// for an existing file (a folder of the name fails), write. A file is replaced
// only when the user said Yes, and only once the new content is complete: a
// failed write leaves an existing file as it was and is reported with the beep
// and the file-error box. A file that takes the name while the content is made
// is asked about too, never replaced unasked. An offered name is never asked
// about: the next free one ("-2", "-3" ...) is taken.
ResultsSave SaveResultsFile(SharedState& s, const std::string& chosenName, const ResultsGrid& grid,
                            const std::tm& savedAt, ResultsNaming naming = ResultsNaming::Chosen);

// Open button after the dialog: a missing file is reported with the beep and a
// box; otherwise the file is read as ReadResultsFile does.
ResultsFileStatus OpenResultsFile(SharedState& s, const std::string& chosenName, ResultsGrid& grid,
                                  std::string* savedAt = nullptr);

// Reads a results file (either format, told apart by its content) and shows it
// as ShowResultsFile does.
ResultsFileStatus ReadResultsFile(SharedState& s, const std::string& fileName, ResultsGrid& grid,
                                  std::string* savedAt = nullptr);

// Shows what was read of a file in the log: a rule, the file name, the header
// lines, then why it was refused ("File format error!" for a file that is no
// results file; the reason, the beep and the file-error box for one that
// cannot be read; nothing more for a value without digits). Only an accepted
// file changes anything: its device values go into DeviceInfo, its rows
// replace grid, and savedAt (when given) becomes the time the file says it was
// saved at ("" when it says none). A refused file leaves all three as they were.
ResultsFileStatus ShowResultsFile(SharedState& s, const std::string& fileName,
                                  ResultsFileContent content, ResultsGrid& grid,
                                  std::string* savedAt = nullptr);
