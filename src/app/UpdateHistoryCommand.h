#pragma once
// brevalon-cli archive history: the firmware update runs kept in the archive.

#include <iosfwd>
#include <string>
#include <vector>

#include "archive/ArchiveExport.h"

struct SharedState;
class Archive;

// The runs of the devices with these serials (every device when none), oldest
// first, as a table, csv or json (json escaped for a terminal when
// outIsTerminal; style says so for csv). Returns an exit code.
int RunUpdateHistory(const SharedState& s, Archive& archive,
                     const std::vector<std::string>& serials, const std::string& format,
                     const ArchiveCsvStyle& style, std::ostream& out, std::ostream& err,
                     bool outIsTerminal = false);
