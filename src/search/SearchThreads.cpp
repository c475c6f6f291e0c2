#include "search/SearchThreads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <string>

#include "config/Models.h"
#include "core/Comm.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "core/Ui.h"
#include "firmware/ProgrammingRun.h"
#include "link/BackgroundInfo.h"
#include "link/Download.h"
#include "link/FrameCodec.h"
#include "link/RS232Thread.h"
#include "link/ReceiveRing.h"
#include "search/FleetModeTexts.h"
#include "search/SearchTexts.h"

namespace {

constexpr int kSettleAfterOpenMs = 50;
constexpr int kProbeLimitMs = 80;
constexpr int kBetweenPortsMs = 10;
// Once a probe answer has begun we let the rest of it arrive before the ring is
// reset, so that its tail does not land in front of the next frame.
constexpr int kQuietMs = 5;
// Passes the firmware query of the update button waits for its answer (about a
// second each) before the update is given up; fewer than the watchdog's, so the
// user hears why and the link stays.
constexpr int kFirmwareQueryPasses = 5;
// How long the bytes that arrived from a lost device may take to be handled.
constexpr int kDrainLostLinkMs = 200;
// How often the search thread looks whether a programming run has ended while
// it waits for the timer (the run's end is seen by the dispatcher, which does
// not wake the search thread).
constexpr auto kRunEndPoll = std::chrono::milliseconds(20);

using SteadyClock = std::chrono::steady_clock;

// The format text with its first "%d" standing for the records received and
// its second for the records the device holds.
std::string RecordsArrivedLine(std::string format, int32_t received, int32_t total) {
    for (const int32_t value : {received, total}) {
        const auto at = format.find("%d");
        if (at == std::string::npos) break;
        format.replace(at, 2, std::to_string(value));
    }
    return format;
}

}  // namespace

SearchThreads::SearchThreads(SharedState& s, PortLister& ports, Clock& clock, FirmwareSteps steps)
    : s_(s), ports_(ports), steps_(std::move(steps)), conversation_(s, *this, steps_, clock) {
    s_.comm.SetDeviceGoneHandler([this] { DeviceGone(); });
    finishedListener_ = s_.Downloads.Add([this](const DownloadPtr& download) {
        std::lock_guard lock(finishedLock_);
        lastFinished_ = download;
    });
}

SearchThreads::~SearchThreads() {
    // First: once this returns, the serial component no longer calls us.
    s_.comm.SetDeviceGoneHandler({});
    Stop();
    s_.Downloads.Remove(finishedListener_);
    if (fleetDownloads_) s_.Keeping.AlreadyKept = nullptr;
}

void SearchThreads::SetFleetDownloads(bool fleet) {
    fleetDownloads_ = fleet;
    if (!fleet) {
        s_.Keeping.AlreadyKept = nullptr;
        return;
    }
    // Asked on the dispatcher thread at the record-memory report of a
    // download: only the downloads fleet mode starts are ended there, and only
    // while something keeps the downloads.
    s_.Keeping.AlreadyKept = [this](const TAlcoholInformation& info) {
        if (!fleetDownloadRunning_.load() || !s_.Keeping.Expected()) return false;
        if (!fleet_.HoldsEverything(info)) return false;
        fleetSkipped_.store(true);
        return true;
    };
}

DownloadPtr SearchThreads::LastFinished() const {
    std::lock_guard lock(finishedLock_);
    return lastFinished_;
}

uint64_t SearchThreads::LastFinishedNumber() const {
    const DownloadPtr last = LastFinished();
    return last ? last->Number : 0;
}

void SearchThreads::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Execute(); });
}

void SearchThreads::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    ReleaseDispatcher();
}

void SearchThreads::Trigger() {
    {
        std::lock_guard lock(mutex_);
        s_.SearchTrigger.store(1);
    }
    wake_.notify_all();
}

void SearchThreads::InitializeSearchTask() {
    s_.SearchProgress.store(0);
}

void SearchThreads::Execute() {
    InitializeSearchTask();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto woken = [&] {
                return stopping_ || s_.SearchTrigger.load() != 0 || deviceGone_.load() || PassDue();
            };
            // A programming run's end is looked for while the link is in the bootloader.
            while (!woken()) {
                if (IsBootloaderMode(s_.LinkMode.load()) && s_.Connected.load() == 1)
                    wake_.wait_for(lock, kRunEndPoll);
                else
                    wake_.wait(lock);
            }
            if (stopping_) return;
        }
        // A lost device is handled at once, between passes, not at the next tick.
        DropLostDevice();
        if (s_.SearchTrigger.load() == 0 && !PassDue()) continue;
        SearchMainTask();
        s_.SearchTrigger.store(0);
    }
}

void SearchThreads::DeviceGone() {
    {
        // Under the lock, so the search thread cannot miss the wake-up between
        // testing the flag and waiting.
        std::lock_guard lock(mutex_);
        deviceGone_.store(true);
    }
    wake_.notify_all();
}

bool SearchThreads::DropLostDevice() {
    if (!deviceGone_.exchange(false)) return false;
    // Reported for a port being probed, or after the link was dropped anyway:
    // the search goes on as it is. A programming run has its own closing.
    if (s_.Connected.load() == 0 || IsBootloaderMode(s_.LinkMode.load())) return false;
    // What had arrived before the device went is handled first (a record
    // received whole still counts), within a bound.
    if (RS232ThreadTask) RS232ThreadTask->WaitUntilDrained(kDrainLostLinkMs);
    const uint8_t operation = s_.OperationState.exchange(OperationStates::Idle);
    s_.OperationTicks.store(0);
    s_.ui.LogLine(Text(s_.Texts, kDeviceLostText));
    DropTheLink();
    NoteLostLink(operation);
    // A device unplugged after fleet mode said it may be is not lost.
    if (fleetNote_ != FleetNote::None && fleetNote_ != FleetNote::Archiving &&
        fleetNote_ != FleetNote::NotArchived)
        lostPort_.clear();
    fleetNote_ = FleetNote::None;
    fleetDownloadRunning_.store(false);
    // The next pass says again that it is searching.
    s_.SearchProgress.store(0);
    PublishSearching();
    return true;
}

void SearchThreads::NoteLostLink(uint8_t operation) {
    lostPort_ = linkPort_;
    lostReceived_ = -1;
    lostTotal_ = 0;
    searchPorts_.clear();
    searchPasses_ = 0;
    searchCauses_.clear();
    if (operation != OperationStates::RecordDownload) return;
    // Only a download whose records had been asked for can be cut off: before
    // that, the counts belong to no download, or to an earlier one.
    if (!s_.RecordsRequested.load()) {
        ShowCutOffDownload(s_);
        return;
    }
    // The dispatcher has stopped: no record can come in after these counts.
    int32_t total;
    {
        std::lock_guard lock(s_.InfoLock);
        total = s_.DeviceInfo.TotalNumRec;
    }
    const int32_t received = s_.ProgressCount.load();
    // The last record came in as the link went: the download ended whole.
    if (total > 0 && received >= total) return;
    lostReceived_ = received;
    lostTotal_ = total;
    s_.ui.LogLine(
        RecordsArrivedLine(Text(s_.Texts, kRecordsArrivedText), lostReceived_, lostTotal_));
    // What arrived is shown and can be saved; the results buttons come back.
    ShowCutOffDownload(s_);
}

LinkStatus SearchThreads::Status() const {
    std::lock_guard lock(statusLock_);
    return status_;
}

void SearchThreads::Publish(LinkStatus status) {
    {
        std::lock_guard lock(statusLock_);
        if (status == status_) return;
        status_ = status;
    }
    s_.ui.SetLinkStatus(status);
}

void SearchThreads::PublishSearching() {
    LinkStatus status;
    status.State = LinkState::Searching;
    // A device whose update-mode question was answered No waits there: said so
    // instead of a search that seems to find nothing.
    if (const auto declined = conversation_.DeclinedInUpdateMode()) {
        status.State = LinkState::WaitingInUpdateMode;
        status.Port = *declined;
    }
    status.Ports = searchPorts_;
    status.Passes = searchPasses_;
    status.Causes = searchCauses_;
    status.LostPort = lostPort_;
    status.LostReceived = lostReceived_;
    status.LostTotal = lostTotal_;
    status.UpdateInterrupted = s_.Boot.FlashIncomplete.load();
    Publish(std::move(status));
}

void SearchThreads::PublishLink() {
    LinkStatus status;
    status.Port = linkPort_;
    if (IsBootloaderMode(s_.LinkMode.load())) {
        status.State = LinkState::Bootloader;
        Publish(std::move(status));
        return;
    }
    const uint8_t operation = s_.OperationState.load();
    if (operation != OperationStates::Idle && operation != OperationStates::BackgroundInfo)
        sawOperation_ = true;
    // The program's own request counts once it has been answered; one given up
    // unanswered leaves the model of an earlier device unshown.
    if (infoAsked_ && operation != OperationStates::BackgroundInfo && !s_.BackgroundInfoLate.load())
        sawOperation_ = true;
    const TAlcoholInformation info = s_.InfoSnapshot();
    // The model is the device's own once it has answered an operation on this
    // link or reported its information; not one kept from an earlier link or
    // set by an opened results file (which changes DeviceInfo's, not the reported one).
    if (sawOperation_ || s_.DeviceInfoReports.load() != infoReportsAtConnect_) {
        std::lock_guard lock(s_.InfoLock);
        status.Model = s_.ReportedModel;
    }
    if (operation != OperationStates::Idle) {
        status.State = LinkState::Busy;
        status.Operation = operation;
        status.Received = s_.ProgressCount.load();
        status.Total = info.TotalNumRec;
    } else {
        status.State = LinkState::Connected;
        status.Fleet = fleetNote_;
        if (fleetNote_ != FleetNote::None) {
            status.FleetDevice = FleetDeviceName(fleetDevice_);
            status.FleetValue = fleetValue_;
            if (fleetNote_ == FleetNote::NotArchived) status.FleetProblem = fleetProblem_;
        }
    }
    Publish(std::move(status));
}

void SearchThreads::Sleep(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

bool SearchThreads::PassDue() const {
    if (droppedLink_.load()) return true;
    if (s_.Connected.load() == 0 || !IsBootloaderMode(s_.LinkMode.load())) return false;
    const ProgrammingRunState run = ReadProgrammingRun(s_);
    return run == ProgrammingRunState::Reset || run == ProgrammingRunState::Finished ||
           run == ProgrammingRunState::Failed;
}

void SearchThreads::SearchMainTask() {
    droppedLink_.store(false);
    // A link whose device has gone is not supervised: it is dropped first.
    DropLostDevice();
    StepBootTicks(s_, true);
    const bool bootloaderMode = IsBootloaderMode(s_.LinkMode.load());
    if (s_.Connected.load() == 0) {
        Searching(bootloaderMode);
    } else if (!bootloaderMode) {
        SuperviseNormalLink();
    } else {
        conversation_.CloseProgrammingRun();
    }
}

void SearchThreads::Searching(bool bootloaderFirst) {
    if (s_.SearchProgress.load() == 0) {
        s_.ui.LogLine(Text(s_.Texts, kSearchingText));
        searchPasses_ = 0;
        searchCauses_.clear();
    }
    int progress = s_.SearchProgress.load() + 10;
    if (progress > 101) progress = 1;
    s_.SearchProgress.store(progress);
    s_.ui.SetProgress(static_cast<uint8_t>(progress > 100 ? 100 : progress));

    s_.PortBaudRate.store(115200);
    const auto ports = ports_.GetComPortList();
    // A device that waited in its bootloader after a finished run and whose port
    // is no longer listed has been unplugged.
    for (const auto& waiting :
         {conversation_.WaitingForRestart(), conversation_.DeclinedInUpdateMode()}) {
        if (waiting && std::find(ports.begin(), ports.end(), *waiting) == ports.end())
            conversation_.PortWithoutUpdateMode(*waiting, true);
    }
    searchPorts_ = ports;
    PublishSearching();
    ++searchPasses_;
    std::vector<PortOpenCause> causes;
    for (size_t i = 0; i < ports.size(); ++i) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        const bool connected =
            bootloaderFirst ? TryPortBootloaderFirst(ports[i]) : TryPortNormalFirst(ports[i]);
        if (connected) return;
        PortOpenCause cause = s_.comm.LastOpenCause();
        if (cause.Fault != PortFault::None) {
            if (cause.Port.empty()) cause.Port = ports[i];
            causes.push_back(std::move(cause));
        }
        if (i + 1 < ports.size()) Sleep(kBetweenPortsMs);
    }
    searchCauses_ = std::move(causes);
    PublishSearching();
}

bool SearchThreads::OpenPort(const std::string& port) {
    // A report about an earlier port (closed by now) must not drop this one.
    deviceGone_.store(false);
    linkPort_ = port;
    return s_.comm.OpenCommon(port, s_.PortBaudRate.load());
}

bool SearchThreads::TryPortNormalFirst(const std::string& port) {
    if (!OpenPort(port)) {
        conversation_.PortWithoutUpdateMode(port, false);
        return false;
    }
    Sleep(kSettleAfterOpenMs);
    if (NormalProbe()) {
        conversation_.PortWithoutUpdateMode(port, true);
        ConnectNormalDevice(true);
        return true;
    }
    // A device in its update mode: the user decides whether it is updated now
    // (not asked for one whose run has just finished there, see UpdateModeQuestion).
    if (BootloaderProbe()) {
        conversation_.PortInUpdateMode(port);
        if (conversation_.UpdateModeQuestion()) return true;
    } else {
        conversation_.PortWithoutUpdateMode(port, false);
    }
    s_.comm.StopComm();
    return false;
}

bool SearchThreads::TryPortBootloaderFirst(const std::string& port) {
    if (!OpenPort(port)) return false;
    Sleep(kSettleAfterOpenMs);
    if (steps_.StartFirmwareUpdate && BootloaderProbe()) {
        if (conversation_.MayStartRun()) {
            ConnectBootloaderDevice();
            return true;
        }
        // Declined: the device stays unconnected and the update is over.
        s_.comm.StopComm();
        return false;
    }
    if (NormalProbe()) {
        s_.LinkMode.store(LinkModes::Normal);
        ConnectNormalDevice(false);
        return true;
    }
    s_.comm.StopComm();
    return false;
}

// The ring is started again for the answer (the writer applies the reset),
// then the probe goes out.
bool SearchThreads::NormalProbe() {
    const uint32_t ticket = AskRingReset(s_);
    const uint8_t payload[] = {0x11};
    SendFrame(s_, 0x82, payload, false);
    return WaitForAnswer(ticket, 0xAA, 0xFE);
}

bool SearchThreads::BootloaderProbe() {
    const uint32_t ticket = AskRingReset(s_);
    const uint8_t probe[] = {0x1B, 0x00, 0xFE, 0x01, 0x87, 0x88};
    SendRawBytes(s_, probe);
    return WaitForAnswer(ticket, 0x00, 0xFE);
}

// Accepted as soon as at least three bytes have come since the reset and the
// first two match; 80 ms is the limit.
bool SearchThreads::WaitForAnswer(uint32_t ringTicket, uint8_t first, uint8_t second) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kProbeLimitMs);
    for (;;) {
        const uint32_t count = BytesSinceReset(s_, ringTicket);
        if (count >= 3 && s_.RxRing[0] == first && s_.RxRing[1] == second) break;
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Let the rest of the answer arrive (within the limit), so that its tail
    // is not taken for the start of the next frame.
    uint32_t last = BytesSinceReset(s_, ringTicket);
    auto quietSince = SteadyClock::now();
    while (SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t now = BytesSinceReset(s_, ringTicket);
        if (now != last) {
            last = now;
            quietSince = SteadyClock::now();
        } else if (SteadyClock::now() - quietSince >= std::chrono::milliseconds(kQuietMs)) {
            break;
        }
    }
    return true;
}

// The ring is started again once, by the new dispatcher's reset: a second
// reset here would only throw away bytes that arrive in between.
void SearchThreads::ConnectNormalDevice(bool beep) {
    s_.ui.SetMainButtons(true);
    if (beep) s_.ui.Beep();
    s_.Connected.store(1);
    StartDispatcher();
    s_.ui.LogLine(Text(s_.Texts, kConnectedText));
    s_.ui.SetProgress(0);
    LinkBegun();
    // Sent once the dispatcher runs, so the answer cannot be lost to its start.
    // A request given up on an earlier link is forgotten either way.
    s_.BackgroundInfoLate.store(false);
    // Fleet mode tells the device apart by its information.
    const bool fleet = fleetDownloads_ && s_.FleetMode.load();
    if (askInfoOnConnect_ && (s_.AskInfoOnConnect.load() || fleet))
        infoAsked_ = RequestDeviceInfoInBackground(s_);
}

void SearchThreads::LinkBegun() {
    infoReportsAtConnect_ = s_.DeviceInfoReports.load();
    sawOperation_ = false;
    infoAsked_ = false;
    fleetStep_ = FleetLinkStep::Waiting;
    downloadsAtConnect_ = s_.DownloadsCompleted.load();
    fleetNote_ = FleetNote::None;
    fleetValue_ = 0;
    fleetProblem_.clear();
    fleetDownload_.reset();
    fleetDownloadRunning_.store(false);
    fleetSkipped_.store(false);
    lostPort_.clear();
    lostReceived_ = -1;
    lostTotal_ = 0;
    searchCauses_.clear();
    PublishLink();
}

void SearchThreads::ConnectBootloaderDevice() {
    s_.Connected.store(1);
    StartDispatcher();
    s_.ui.LogLine(Text(s_.Texts, kConnectedText));
    // Before the run starts, so that its first progress is shown as such.
    LinkBegun();
    StepBootTicks(s_, false);
    conversation_.RunStarting();
    steps_.StartFirmwareUpdate();
    s_.ui.LogLine(Text(s_.Texts, kStartUpdateText));
    StepBootTicks(s_, false);
    s_.ui.SetProgress(0);
}

void SearchThreads::SuperviseNormalLink() {
    s_.SearchProgress.store(0);
    EndUnansweredFirmwareQuery();
    if (s_.OperationState.load() != OperationStates::Idle) {
        // One atomic step: a reply that resets the counter meanwhile is never lost.
        const uint8_t ticks = static_cast<uint8_t>(s_.OperationTicks.fetch_add(1) + 1);
        // The program's own information request guards nothing the user
        // started: it is given up, and the device keeps its link (no badge).
        if (ticks > 10 && !GiveUpBackgroundInfoRequest(s_)) {
            const uint8_t operation = s_.OperationState.exchange(OperationStates::Idle);
            s_.OperationTicks.store(0);
            s_.ui.LogLine(Text(s_.Texts, kDeviceLostText));
            DropTheLink();
            NoteLostLink(operation);
            PublishSearching();
            return;
        }
    }
    if (s_.LinkMode.load() == LinkModes::FirmwareReported) conversation_.Converse();
    if (s_.Connected.load() == 1) FleetStep();
    if (s_.Connected.load() == 1) PublishLink();
}

FleetDevice SearchThreads::LinkDevice() const {
    const TAlcoholInformation info = s_.InfoSnapshot();
    return FleetDevice{info.Model, info.ModelSN, linkPort_};
}

void SearchThreads::FleetStep() {
    if (!fleetDownloads_ || fleetStep_ == FleetLinkStep::Settled) return;
    if (fleetStep_ == FleetLinkStep::Downloading) {
        // Closed first, counted second: a download that ended whole counted
        // itself before it closed.
        const bool closed = s_.OperationState.load() == OperationStates::Idle;
        const bool whole = s_.DownloadsCompleted.load() != downloadsAtFleetStart_;
        if (!closed && !whole) return;
        fleetDownloadRunning_.store(false);
        const std::string name = FleetDeviceName(fleetDevice_);
        if (fleetSkipped_.exchange(false)) {
            // Its records are all in the archive: nothing was read.
            fleetStep_ = FleetLinkStep::Settled;
            fleetNote_ = FleetNote::AlreadyArchived;
            fleetValue_ = s_.InfoSnapshot().TotalNumRec;
            s_.ui.LogLine(FillFormat(Text(s_.Texts, kFleetAlreadyArchivedText),
                                     {name, linkPort_, std::to_string(fleetValue_)}));
            s_.ui.Beep();
            return;
        }
        // Cut off or refused: the device is neither done nor remembered, and
        // its next connect downloads it again.
        if (!whole) {
            fleetStep_ = FleetLinkStep::Settled;
            return;
        }
        fleetValue_ = s_.ProgressCount.load();
        fleetStep_ = FleetLinkStep::Archiving;
    }
    if (fleetStep_ == FleetLinkStep::Archiving || fleetStep_ == FleetLinkStep::NotArchived) {
        // The sink hands the download over just after the count: wait for it.
        if (!fleetDownload_) {
            const DownloadPtr last = LastFinished();
            if (!last || last->Number <= numberAtFleetStart_) return;
            fleetDownload_ = last;
        }
        if (!s_.Keeping.Expected()) {
            FleetDone();
            return;
        }
        const auto outcome = s_.Keeping.OutcomeOf(fleetDownload_->Number);
        if (!outcome) {
            fleetNote_ = FleetNote::Archiving;
            return;
        }
        if (outcome->Kept) {
            fleet_.Kept(fleetDownload_->Device);
            FleetDone();
            return;
        }
        if (fleetStep_ == FleetLinkStep::NotArchived) return;  // said once
        // Not archived: the archiver keeps it and tries again; the user is
        // told, in red and with a sound of its own, and this step goes on
        // watching for the archive to take it.
        fleetStep_ = FleetLinkStep::NotArchived;
        fleetNote_ = FleetNote::NotArchived;
        fleetProblem_ = outcome->Problem;
        s_.ui.LogLine(FillFormat(Text(s_.Texts, kFleetNotArchivedText),
                                 {FleetDeviceName(fleetDevice_), linkPort_,
                                  std::to_string(fleetValue_), fleetProblem_}));
        s_.ui.FailureSound();
        return;
    }
    // Waiting: for the switch, for the link to be free, and for the device's
    // information on this link (a report of an earlier device does not count).
    if (!s_.FleetMode.load()) return;
    if (s_.OperationState.load() != OperationStates::Idle ||
        s_.LinkMode.load() != LinkModes::Normal)
        return;
    if (s_.DeviceInfoReports.load() == infoReportsAtConnect_) {
        // The switch was turned on after the connect: the information is asked now.
        if (!infoAsked_) infoAsked_ = RequestDeviceInfoInBackground(s_);
        return;
    }
    fleetDevice_ = LinkDevice();
    const std::string name = FleetDeviceName(fleetDevice_);
    // Downloaded by a click before fleet mode came to it: done all the same,
    // once archived.
    if (s_.DownloadsCompleted.load() != downloadsAtConnect_) {
        downloadsAtFleetStart_ = downloadsAtConnect_;
        numberAtFleetStart_ = 0;
        fleetDownload_ = LastFinished();
        fleetStep_ = FleetLinkStep::Downloading;
        FleetStep();
        return;
    }
    switch (fleet_.Decide(true, fleetDevice_)) {
        case FleetDecision::Download:
            s_.ui.LogLine(FillFormat(Text(s_.Texts, kFleetDownloadingText), {name, linkPort_}));
            downloadsAtFleetStart_ = s_.DownloadsCompleted.load();
            numberAtFleetStart_ = LastFinishedNumber();
            fleetDownload_.reset();
            fleetSkipped_.store(false);
            fleetDownloadRunning_.store(true);
            fleetStep_ = FleetLinkStep::Downloading;
            StartDownload(s_, true);
            return;
        case FleetDecision::NoRecords:
            fleetNote_ = FleetNote::NoRecords;
            s_.ui.LogLine(FillFormat(Text(s_.Texts, kFleetNoRecordsText),
                                     {name, linkPort_, RecordModelNames()}));
            break;
        case FleetDecision::SwitchedOff:
            return;
    }
    fleetStep_ = FleetLinkStep::Settled;
}

void SearchThreads::FleetDone() {
    fleetStep_ = FleetLinkStep::Settled;
    fleetNote_ = FleetNote::Downloaded;
    fleetProblem_.clear();
    s_.ui.LogLine(
        FillFormat(Text(s_.Texts, kFleetDoneText),
                   {FleetDeviceName(fleetDevice_), linkPort_, std::to_string(fleetValue_)}));
    s_.ui.Beep();
}

void SearchThreads::EndUnansweredFirmwareQuery() {
    if (s_.LinkMode.load() != LinkModes::FirmwareQuery) {
        firmwareQueryPasses_ = 0;
        return;
    }
    if (++firmwareQueryPasses_ <= kFirmwareQueryPasses) return;
    firmwareQueryPasses_ = 0;
    // A reply handled this very moment wins: it has moved LinkMode on already.
    uint8_t queried = LinkModes::FirmwareQuery;
    if (!s_.LinkMode.compare_exchange_strong(queried, LinkModes::Normal)) return;
    uint8_t awaited = OperationStates::SingleReply;
    if (s_.OperationState.compare_exchange_strong(awaited, OperationStates::Idle))
        s_.OperationTicks.store(0);
    s_.ui.LogLine(Text(s_.Texts, kFirmwareQueryUnansweredText));
}

void SearchThreads::DropTheLink() {
    ReleaseDispatcher();
    s_.comm.StopComm();
    s_.ui.SetMainButtons(false);
    // The port is closed: nothing stores into the ring, so it is reset here.
    ResetRingWhileClosed(s_);
    s_.Connected.store(0);
    // The next pass searches at once: a device that restarts (after an update)
    // or comes back is found without waiting for the timer.
    droppedLink_.store(true);
}

void SearchThreads::StartDispatcher() {
    // Never two dispatchers on one parser, not even for a moment.
    ReleaseDispatcher();
    RS232ThreadTask =
        std::make_unique<RS232Thread>(s_, steps_.BootReceiveByte, steps_.BootBytesLost);
}

void SearchThreads::ReleaseDispatcher() {
    RS232ThreadTask.reset();
}
