#pragma once
// The search thread: once per trigger it runs one pass. While nothing is
// connected a pass probes every candidate port and connects the first
// breathalyser that answers; while connected it watches the open operation and
// drops the link when the device stops answering, and carries the firmware
// update: the conversation, the bootloader search and the closing of a run.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Download.h"
#include "core/LinkStatus.h"
#include "search/FirmwareSteps.h"
#include "search/FleetMode.h"
#include "search/UpdateConversation.h"

struct SharedState;
class PortLister;
class Clock;
class RS232Thread;

class SearchThreads : public SearchLink {
  public:
    // Registers itself as the serial component's device-gone handler for its
    // whole life. clock gives the finishing time of an update; steps are the
    // firmware operations (empty ones: no update possible).
    SearchThreads(SharedState& s, PortLister& ports, Clock& clock, FirmwareSteps steps = {});
    ~SearchThreads() override;
    SearchThreads(const SearchThreads&) = delete;
    SearchThreads& operator=(const SearchThreads&) = delete;

    // Starts the thread; it waits for triggers.
    void Start();
    // Stops the thread (after the pass in hand) and releases the dispatcher.
    void Stop();
    // Asks for one pass (the one-second timer). Triggers during a pass are absorbed.
    void Trigger();

    void InitializeSearchTask();
    // One pass; public so tests and the headless front end can drive passes.
    void SearchMainTask();

    // True when a pass is due before the next tick of the one-second timer:
    // the last pass dropped the link (the search starts again at once), or the
    // programming run on the link has come to its end (its reset acknowledged,
    // finished or failed), so that its closing need not wait. Any thread.
    bool PassDue() const;

    // The serial component's report that the open port's device is gone (any
    // thread; returns at once). The running search thread drops the link at
    // once; a caller that drives the passes itself calls DropLostDevice.
    void DeviceGone();
    // When the device of a normal link has been reported gone, drops the link
    // as the watchdog does ("[Warning]" 14, any operation abandoned, buttons
    // off, the next pass searches again) and says how far a download had come;
    // true when it did. Run on the thread that runs the passes.
    bool DropLostDevice();

    // Link operations, also used by the update conversation.
    void DropTheLink() override;
    void StartDispatcher() override;
    void ReleaseDispatcher() override;
    bool DispatcherRunning() const { return RS232ThreadTask != nullptr; }

    // Interruptible sleep: returns early when the thread is being stopped.
    void Sleep(int ms) override;
    // The port of the link, or of the port being tried.
    std::string LinkPort() const override { return linkPort_; }

    // The status last published to the status line (any thread).
    LinkStatus Status() const;
    // Whether this front end follows a normal connection by a device-information
    // request of its own (link/BackgroundInfo.h). Off unless set before Start;
    // when on, the user's switch SharedState::AskInfoOnConnect still decides at
    // every connect.
    void SetAskInfoOnConnect(bool ask) { askInfoOnConnect_ = ask; }
    // Whether this front end downloads every breathalyser it connects while
    // the user's switch SharedState::FleetMode is on (fleet mode). Off unless
    // set before Start. A device is told apart by its information report, which
    // is asked for at connect in fleet mode whatever AskInfoOnConnect says.
    // A download of fleet mode ends with the user told to unplug the device
    // only once the archive has it, when the front end keeps downloads
    // (SharedState::Keeping); a device whose records are all archived already
    // is not read again.
    void SetFleetDownloads(bool fleet);

    const FirmwareSteps& Steps() const { return steps_; }
    UpdateConversation& Conversation() { return conversation_; }

  private:
    void Execute();
    void Searching(bool bootloaderFirst);
    bool TryPortNormalFirst(const std::string& port);
    bool TryPortBootloaderFirst(const std::string& port);
    bool OpenPort(const std::string& port);
    bool NormalProbe();
    bool BootloaderProbe();
    bool WaitForAnswer(uint32_t ringTicket, uint8_t first, uint8_t second);
    void ConnectNormalDevice(bool beep);
    void ConnectBootloaderDevice();
    void SuperviseNormalLink();
    // The update button's firmware query (LinkMode FirmwareQuery) has had no usable answer
    // for a few passes: the update ends (LinkMode Normal, the query's operation
    // closed) with a line in the log; the link stays.
    void EndUnansweredFirmwareQuery();
    // Logs how far a download had come when its link was lost, shows what had
    // arrived in the results window, and keeps the loss for the status line.
    // Run once the link is dropped, so that no record comes in meanwhile.
    void NoteLostLink(uint8_t operation);
    // Hands status to the status line when it differs from the last one.
    void Publish(LinkStatus status);
    void PublishSearching();
    void PublishLink();
    // A device has been connected: the status line shows the new link.
    void LinkBegun();
    // Fleet mode on a normal link: once the device has reported its
    // information, downloads it or says why not; once its download has ended
    // whole, says that it may be unplugged, with a sound.
    void FleetStep();
    // The device of this link as fleet mode tells it apart.
    FleetDevice LinkDevice() const;
    // The download the sink handed over last (none yet).
    DownloadPtr LastFinished() const;
    uint64_t LastFinishedNumber() const;
    // Fleet mode's download is archived (or needs no archive): done.
    void FleetDone();

    SharedState& s_;
    PortLister& ports_;
    FirmwareSteps steps_;
    UpdateConversation conversation_;
    std::unique_ptr<RS232Thread> RS232ThreadTask;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool askInfoOnConnect_ = false;
    bool fleetDownloads_ = false;
    std::atomic<bool> deviceGone_{false};   // reported by the serial component, not yet handled
    std::atomic<bool> droppedLink_{false};  // a link dropped since the last pass began
    std::thread thread_;

    // Status line (search thread; status_ also read under statusLock_).
    mutable std::mutex statusLock_;
    LinkStatus status_;
    std::string linkPort_;               // the port of the current link
    uint32_t infoReportsAtConnect_ = 0;  // DeviceInfoReports when the link began
    bool sawOperation_ = false;          // an operation has run on this link
    int firmwareQueryPasses_ = 0;        // passes LinkMode has stood at FirmwareQuery
    bool infoAsked_ = false;             // the program's own information request went out on it
    std::vector<std::string> searchPorts_;
    std::vector<PortOpenCause> searchCauses_;
    int searchPasses_ = 0;
    // Fleet mode (search thread): the devices whose downloads were archived,
    // and this link's step.
    FleetDownloads fleet_;
    enum class FleetLinkStep { Waiting, Downloading, Archiving, NotArchived, Settled };
    FleetLinkStep fleetStep_ = FleetLinkStep::Waiting;
    // Set on the dispatcher thread when a fleet download ended at the record
    // memory report, its records all archived already.
    std::atomic<bool> fleetSkipped_{false};
    // A download fleet mode started is running (read on the dispatcher thread).
    std::atomic<bool> fleetDownloadRunning_{false};
    // The last download the sink handed over (any thread), and its number
    // when this link's fleet download began.
    mutable std::mutex finishedLock_;
    DownloadPtr lastFinished_;  // guarded by finishedLock_
    int finishedListener_ = 0;
    uint64_t numberAtFleetStart_ = 0;
    DownloadPtr fleetDownload_;  // the download fleet mode waits to see archived
    std::string fleetProblem_;
    uint32_t downloadsAtFleetStart_ = 0;  // DownloadsCompleted when its download began
    uint32_t downloadsAtConnect_ = 0;     // DownloadsCompleted when the link began
    FleetDevice fleetDevice_;             // the device of this link, once told apart
    FleetNote fleetNote_ = FleetNote::None;
    int32_t fleetValue_ = 0;
    std::string lostPort_;
    int32_t lostReceived_ = -1;
    int32_t lostTotal_ = 0;
};
