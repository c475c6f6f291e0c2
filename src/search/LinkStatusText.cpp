/*
 * Builds the status line from a LinkStatus snapshot. LinkStatusText switches on the link state,
 * and the searching, lost-link and fleet cases go to helpers that pick a format text and fill it
 * through Fill. PortOpenCauseText turns one port's failure into advice, and SearchingText appends
 * those texts to the not-found text once enough passes have gone by. Nothing here keeps state
 * between calls.
 */
#include "search/LinkStatusText.h"

#include <initializer_list>

#include "config/Models.h"
#include "core/OperationStates.h"
#include "core/TextTable.h"
#include "search/FleetModeTexts.h"
#include "search/FleetTexts.h"
#include "search/StatusTexts.h"
#include "search/UpdateInterruptedTexts.h"

namespace {

// The format text with each "%s" or "%d" replaced by the next value, in order.
std::string Fill(const TextTable& texts, const TextRef& ref,
                 std::initializer_list<std::string> values) {
    std::string format = Text(texts, ref);
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A % not followed by s or d is copied as it stands, and placeholders left after the
        // values run out stay literal: "%s on %s" with {"COM3"} gives "COM3 on %s".
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'd') && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        // Tests out rather than the position, so an empty first item adds no separator: {"",
        // "COM4"} gives "COM4".
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string LostText(const TextTable& texts, const LinkStatus& status) {
    // A programming run stopped after the erase: that is what the user must know.
    if (status.UpdateInterrupted) {
        // An interrupted update outranks any download progress of the lost link.
        if (status.LostPort.empty()) return Text(texts, kStatusUpdateInterruptedNoPort);
        return Fill(texts, kStatusUpdateInterrupted, {status.LostPort});
    }
    if (status.LostPort.empty()) return {};
    // A negative LostReceived marks a loss outside a download; zero or more gives the
    // received-of-total form, with 40 and 120 filled as "40" and "120".
    if (status.LostReceived < 0) return Fill(texts, kStatusLost, {status.LostPort});
    return Fill(
        texts, kStatusLostDownload,
        {status.LostPort, std::to_string(status.LostReceived), std::to_string(status.LostTotal)});
}

std::string SearchingText(const TextTable& texts, const LinkStatus& status) {
    const std::string lost = LostText(texts, status);
    // Right after the loss, before the search has run again.
    if (!lost.empty() && status.Passes == 0 && status.Ports.empty()) return lost;
    std::string line;
    // Causes replace the searching line only from kCausesAfterPasses passes on and when there are
    // any; causes that give no text leave the not-found text bare.
    if (status.Passes >= kCausesAfterPasses && !status.Causes.empty()) {
        line = Text(texts, kStatusNotFoundYet);
        for (const auto& cause : PortOpenCauseTexts(texts, status.Causes)) line += " " + cause;
    } else if (status.Ports.empty()) {
        // No port was there to try; the pass count is still shown.
        line = Fill(texts, kStatusNoPorts, {std::to_string(status.Passes)});
    } else {
        line = Fill(texts, kStatusSearching,
                    {Joined(status.Ports, ", "), std::to_string(status.Passes)});
    }
    // A link lost a moment ago stays in view while the search goes on.
    return lost.empty() ? line : lost + " " + line;
}

// What fleet mode made of the connected device.
std::string FleetText(const TextTable& texts, const LinkStatus& status) {
    // FleetValue fills the records figure, whether downloaded or held.
    const std::string value = std::to_string(status.FleetValue);
    switch (status.Fleet) {
        case FleetNote::Downloaded:
            return Fill(texts, kFleetDoneText, {status.FleetDevice, status.Port, value});
        case FleetNote::Archiving:
            return Fill(texts, kFleetArchivingText, {status.FleetDevice, status.Port, value});
        case FleetNote::NotArchived:
            return Fill(texts, kFleetNotArchivedText,
                        {status.FleetDevice, status.Port, value, status.FleetProblem});
        case FleetNote::AlreadyArchived:
            return Fill(texts, kFleetAlreadyArchivedText, {status.FleetDevice, status.Port, value});
        case FleetNote::NoRecords:
            // NoRecords names the models whose records are downloaded instead of a count.
            return Fill(texts, kFleetNoRecordsText,
                        {status.FleetDevice, status.Port, RecordModelNames()});
        case FleetNote::None:
            break;
    }
    return {};
}

}  // namespace

std::string PortOpenCauseText(const TextTable& texts, const PortOpenCause& cause) {
    switch (cause.Fault) {
        case PortFault::NoPermission:
            // Without a group there is nothing to join, so only the port is named; a user already
            // listed gets the new-login advice; otherwise the group fills two places.
            if (cause.Group.empty()) return Fill(texts, kCausePermissionNoGroup, {cause.Port});
            if (cause.ListedInGroup) return Fill(texts, kCauseNewLogin, {cause.Port, cause.Group});
            return Fill(texts, kCauseNoPermission, {cause.Port, cause.Group, cause.Group});
        case PortFault::InUse:
            if (cause.Holder.empty()) return Fill(texts, kCauseInUse, {cause.Port});
            return Fill(texts, kCauseInUseBy, {cause.Port, cause.Holder});
        case PortFault::Missing:
            return Fill(texts, kCauseMissing, {cause.Port});
        case PortFault::Other:
            return Fill(texts, kCauseOther, {cause.Port, cause.Detail});
        // PortFault::None gives an empty text, which PortOpenCauseTexts drops.
        case PortFault::None:
            break;
    }
    return {};
}

std::vector<std::string> PortOpenCauseTexts(const TextTable& texts,
                                            const std::vector<PortOpenCause>& causes) {
    std::vector<std::string> out;
    for (const auto& cause : causes) {
        std::string text = PortOpenCauseText(texts, cause);
        // Empty texts are skipped, so the result can be shorter than causes but keeps their order.
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

std::string LinkStatusText(const TextTable& texts, const LinkStatus& status) {
    switch (status.State) {
        case LinkState::Starting:
            return Text(texts, kStatusStarting);
        case LinkState::Searching:
            return SearchingText(texts, status);
        case LinkState::Connected:
            // While connected, a fleet note takes the place of the connected line.
            if (status.Fleet != FleetNote::None) return FleetText(texts, status);
            if (status.Model.empty()) return Fill(texts, kStatusConnected, {status.Port});
            return Fill(texts, kStatusConnectedModel, {status.Model, status.Port});
        case LinkState::Busy:
            // The progress form needs a record download with a known total; another operation or a
            // total of 0 falls back to the busy text.
            if (status.Operation == OperationStates::RecordDownload && status.Total > 0)
                return Fill(
                    texts, kStatusDownloading,
                    {status.Port, std::to_string(status.Received), std::to_string(status.Total)});
            return Fill(texts, kStatusBusy, {status.Port});
        case LinkState::Bootloader:
            return Fill(texts, kStatusBootloader, {status.Port});
        case LinkState::WaitingInUpdateMode:
            return Fill(texts, kStatusWaitsInUpdateMode, {status.Port});
    }
    // A state outside the listed ones gives an empty line.
    return {};
}
