#include "link/Download.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "core/Ui.h"
#include "link/BackgroundInfo.h"
#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "link/RecordAck.h"
#include "link/ReportFields.h"
#include "results/CalibrationStatus.h"
#include "results/RecordDecoding.h"
#include "results/ResultsWindowTexts.h"

void StartDownload(SharedState& s, bool keepShownResults) {
    if (!keepShownResults) {
        s.ui.SetResultsButtons(false);
        s.ui.ClearResultsGrid();
    }
    s.LinkMode.store(LinkModes::Normal);
    // Claim the operation before the request goes out, so the answer can never be
    // handled while the download does not yet look open. The mark is cleared
    // before the claim: an answer handled once the download is open finds it.
    s.DownloadInfoAnswered.store(false);
    // A device-information request the program sent by itself gives way to the
    // download, whose request still goes out: the device may have missed the
    // first one, and then nothing else would ever answer. When it did not, its
    // two answers come in a row and only the first one is taken.
    bool answerOnItsWay = false;
    if (!ClaimOperation(s, OperationStates::RecordDownload, answerOnItsWay)) {
        s.ui.LogLine(Text(s.Texts, kSystemBusyText));
        return;
    }
    s.OperationTicks.store(0);
    s.ProgressCount.store(0);
    s.RecordsRequested.store(false);
    // The separator goes to the log before the request: the answer is handled on
    // the dispatcher thread and its report must come below the line.
    s.ui.SetProgress(0);
    s.ui.LogLine(kSeparatorLine);
    const uint8_t request[] = {0x11};
    SendFrame(s, 0x81, request, false);
}

namespace {

// Percentage of the download after count packets; a download of unknown size
// (no record-memory report yet) is complete with its first packet.
int32_t PercentOf(int32_t count, int32_t total) {
    if (total <= 0) return 100;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{count} * 100 / total, 0, 100));
}

}  // namespace

void RecordPacket(SharedState& s, uint8_t command) {
    // A packet answered on arrival by the serial thread was judged there, by the
    // state it meets here, and counted; what is left is the rest of its handling.
    const std::optional<RecordClaim> claim = TakeRecordClaim(s);
    const uint8_t takenIn =
        command == 0x85 ? OperationStates::SingleReply : OperationStates::RecordDownload;
    if (!claim && s.OperationState.load() != takenIn) {
        s.OperationState.store(OperationStates::Idle);
        return;
    }
    int32_t total;
    {
        std::lock_guard lock(s.InfoLock);
        total = s.DeviceInfo.TotalNumRec;
        if (!s.RecordLines) total = -1;
    }
    if (!claim && total < 0) {
        // Before any record request there is no list for the packet: drop it.
        s.OperationState.store(OperationStates::Idle);
        return;
    }

    const int32_t count = claim ? claim->Count : s.ProgressCount.fetch_add(1) + 1;
    const std::string line = FrameText(s);
    std::vector<std::string> lines;
    const bool last = claim ? claim->Last : total <= 0 || count >= total;
    {
        std::lock_guard lock(s.InfoLock);
        if (!s.RecordLines) s.RecordLines = std::make_shared<std::vector<std::string>>();
        s.RecordLines->push_back(line);
        if (last) lines = *s.RecordLines;
    }

    if (claim) {
        if (!claim->Sent) s.ui.LogLine(Text(s.Texts, kTxErrorText));
    } else if (last) {
        SendReply(s, ReplyCodes::Finished);
        // Counted before the operation closes: whoever sees it closed sees the count.
        if (takenIn == OperationStates::RecordDownload) s.DownloadsCompleted.fetch_add(1);
        s.OperationState.store(OperationStates::Idle);
        s.OperationTicks.store(0);
    } else {
        // Under the lock of the answers on arrival: the next packet, which the
        // device sends once it has this answer, may arrive before the frame is
        // marked handled; the serial thread then waits for the mark instead of
        // leaving that packet to this thread, and its answer follows this one.
        std::lock_guard lock(s.RecordAck.Lock);
        SendReply(s, ReplyCodes::Accepted);
        s.OperationTicks.store(0);
        // Everything the next packet is judged by is in place, and the answer
        // is out: the next one may be answered on arrival.
        MarkByteHandled(s);
    }
    // The window is told after the device is answered: a window that keeps this
    // thread waiting does not keep the device waiting too. Only changes of the
    // percentage reach it, so a long download does not flood it with identical
    // updates.
    const int32_t percent = PercentOf(count, total);
    if (total <= 0 || percent != PercentOf(count - 1, total))
        s.ui.SetProgress(static_cast<uint8_t>(percent));
    if (last) {
        // Decoded once; the sink's listeners (the archive, fleet mode) take
        // the value before the window shows its rows, so whoever sees the
        // results shown finds the download handed over.
        const DownloadPtr download = FinishedDownload(s, std::move(lines), true, total);
        s.Downloads.Finished(download);
        s.ui.SetResultsGrid(download->Grid);
        s.ui.ShowResultsWindow();
        s.ui.SetResultsButtons(true);
        s.ui.SetProgress(0);
    }
}

DownloadPtr FinishedDownload(SharedState& s, std::vector<std::string> lines, bool complete,
                             int32_t deviceTotal) {
    std::shared_ptr<Download> download = DecodeDownload(
        s.InfoSnapshot(), std::move(lines), complete, deviceTotal, s.Texts, s.DebugMode.load());
    download->Number = s.Downloads.NextNumber();
    return download;
}

bool RefusedWhileBusy(SharedState& s) {
    const uint8_t linkMode = s.LinkMode.load();
    // LinkMode FirmwareQuery alone (its query abandoned by the watchdog) is no update under way.
    const bool updating = linkMode == LinkModes::FirmwareReported || IsBootloaderMode(linkMode);
    if (s.OperationState.load() == OperationStates::Idle && !updating) return false;
    s.ui.LogLine(Text(s.Texts, kSystemBusyText));
    return true;
}

bool ShowCutOffDownload(SharedState& s) {
    const int32_t received = s.ProgressCount.load();
    std::vector<std::string> lines;
    int32_t total = 0;
    {
        std::lock_guard lock(s.InfoLock);
        total = s.DeviceInfo.TotalNumRec;
        // With a record received, RecordLines is this download's list.
        if (received > 0 && s.RecordLines) {
            const auto& all = *s.RecordLines;
            lines.assign(all.begin(),
                         all.begin() + std::min<size_t>(all.size(), static_cast<size_t>(received)));
        }
    }
    const bool cutOff = !lines.empty() && total > 0 && received < total;
    if (cutOff) {
        const DownloadPtr download = FinishedDownload(s, std::move(lines), false, total);
        s.Downloads.Finished(download);
        s.ui.SetResultsGrid(download->Grid);
        s.ui.ShowResultsWindow();
    }
    s.ui.SetResultsButtons(true);
    s.ui.SetProgress(0);
    return cutOff;
}

namespace {

// Counts are never negative.
std::string WithThousands(int64_t value) {
    const std::string digits = std::to_string(std::max<int64_t>(value, 0));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string RecordsOfTotalText(const TextTable& texts, int64_t received, int64_t total) {
    return FillFormat(Text(texts, kRecordsOfTotal),
                      {WithThousands(received), WithThousands(total)});
}
