/*
 * Maps each ArchiveProblem to its text in the table and fills that text with the error's File and
 * Detail, in that order; None gives an empty message.
 */
#include "archive/ArchiveError.h"

#include "archive/ArchiveIntegrityTexts.h"
#include "archive/ArchiveTexts.h"

std::string ArchiveErrorText(const TextTable& texts, const ArchiveError& error) {
    const auto fill = [&](const TextRef& ref) {
        return FillFormat(Text(texts, ref), {error.File, error.Detail});
    };
    switch (error.Problem) {
        case ArchiveProblem::None:
            return {};
        case ArchiveProblem::NotADatabase:
            return fill(kArchiveNotDatabase);
        case ArchiveProblem::Corrupt:
            return fill(kArchiveCorrupt);
        case ArchiveProblem::ReadOnly:
            return fill(kArchiveReadOnly);
        case ArchiveProblem::Locked:
            return fill(kArchiveLocked);
        case ArchiveProblem::NewerVersion:
            return fill(kArchiveNewer);
        case ArchiveProblem::CannotOpen:
            return fill(kArchiveCannotOpen);
        case ArchiveProblem::WriteFailed:
            return fill(kArchiveWriteFailed);
        case ArchiveProblem::NoDriver:
            return fill(kArchiveNoDriver);
        case ArchiveProblem::Link:
            return fill(kArchiveLinkRefused);
    }
    // A Problem value outside the named kinds leaves the switch and, like None, gives no message.
    return {};
}
