/*
 * Gathers firmware update runs from the archive, either all devices in one call or serial by
 * serial, then prints them in the chosen format. An archive error goes to err and gives
 * ExitArchiveUnusable instead of output.
 */
#include "app/UpdateHistoryCommand.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "app/ArchiveCommands.h"
#include "app/headless/HeadlessRun.h"
#include "archive/Archive.h"
#include "archive/ArchiveUpdateHistory.h"
#include "archive/UpdateHistoryExport.h"
#include "core/SharedState.h"
#include "core/TerminalText.h"

int RunUpdateHistory(const SharedState& s, Archive& archive,
                     const std::vector<std::string>& serials, const std::string& format,
                     const ArchiveCsvStyle& style, std::ostream& out, std::ostream& err,
                     bool outIsTerminal) {
    std::vector<ArchiveUpdateRun> runs;
    ArchiveError error;
    if (serials.empty()) {
        runs = UpdateHistory(archive, std::nullopt, error);
    } else {
        for (const auto& serial : serials) {
            auto some = UpdateHistory(archive, serial, error);
            // The first failing serial stops the loop, and the check below discards whatever was
            // gathered before it.
            if (error.Failed()) break;
            runs.insert(runs.end(), some.begin(), some.end());
        }
        // The per-serial lists are merged oldest first; the stable sort keeps runs with equal
        // StartedAt in the order their serials were given.
        std::stable_sort(runs.begin(), runs.end(),
                         [](const auto& a, const auto& b) { return a.StartedAt < b.StartedAt; });
    }
    if (error.Failed()) {
        err << TerminalText(ArchiveErrorText(s.Texts, error)) << '\n';
        return ExitArchiveUnusable;
    }
    // Any format other than json or csv prints the table.
    if (format == "json")
        out << (outIsTerminal ? TerminalJson(UpdateHistoryJson(runs)) : UpdateHistoryJson(runs));
    else if (format == "csv")
        out << UpdateHistoryCsv(runs, style);
    else
        out << UpdateHistoryTable(runs);
    return ExitOk;
}
