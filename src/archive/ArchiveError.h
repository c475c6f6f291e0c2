#pragma once
// Why an archive cannot be used: a kind the caller can act on, the file it is
// about, and the database's own words. The archive is never required: a caller
// that gets an error shows it and goes on without the archive.

#include <cstdint>
#include <string>

#include "core/TextTable.h"

enum class ArchiveProblem : uint8_t {
    None,
    NotADatabase,  // the file exists but holds something else
    Corrupt,       // a database whose pages are damaged
    ReadOnly,      // the file or its folder cannot be written
    Locked,        // another program holds the database past the busy timeout
    NewerVersion,  // made by a newer version of the program (Detail: its version)
    CannotOpen,    // anything else at opening (missing folder, no permission to read)
    WriteFailed,   // a store, import or deletion failed and was rolled back
    NoDriver,      // the Qt SQL driver is not installed (Detail: the driver's name)
    Link,          // the file or a side file is a link, not followed (Detail: the link)
};

struct ArchiveError {
    ArchiveProblem Problem = ArchiveProblem::None;
    std::string File;    // the archive file, or the server's name
    std::string Detail;  // the database's message or the value the text names

    bool Failed() const { return Problem != ArchiveProblem::None; }
};

// The message for the user: what is wrong with which file and what to do.
std::string ArchiveErrorText(const TextTable& texts, const ArchiveError& error);
