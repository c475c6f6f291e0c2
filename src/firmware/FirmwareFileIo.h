#pragma once
// Reading and writing the firmware files as lines. Reading never throws; a
// write goes through the core's safe writer, so a failure (a full disk, a lost
// folder) never leaves half a file under the target's name.

#include <filesystem>
#include <string>
#include <vector>

#include "core/Utf8Path.h"

struct SharedState;

// The lines of a text file, without their line ends (CR LF, LF or CR); a
// byte-order mark selects the encoding. False when the file cannot be read.
bool ReadFirmwareLines(const std::filesystem::path& path, std::vector<std::string>& lines);

// Writes the lines, each followed by CR LF, as UTF-8 without a byte-order mark.
// False when the file could not be written completely; an older file of that
// name is then unchanged and no temporary file is left.
bool WriteLinesWhole(const std::filesystem::path& target, const std::vector<std::string>& lines);

// Writes a file of the program's own firmware store as WriteLinesWhole does,
// but never through a symbolic link or into a device, pipe or other file that
// stands at its name (see WriteFileSafely). A file not written is said in the
// log with its reason.
bool WriteStoreLines(SharedState& s, const std::filesystem::path& target,
                     const std::vector<std::string>& lines);

// The folder of the decoded images of code files used for one run only: a
// folder of the program's own (only the user may enter it) in the system's
// temporary folder, made at the first call of this program run and kept in
// s.RunImageFolder. "" when none could be made; that is said in the log.
std::filesystem::path RunImageFolder(SharedState& s);

// Removes that folder with its images (at the end of the program run, once no
// programming run can read them any more); nothing when none was made.
void RemoveRunImageFolder(SharedState& s);

// Creates the folder with its parents; true when it exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);
