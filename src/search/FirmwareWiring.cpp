/*
 * Binds the firmware steps to the shared state and runs web downloads on a worker thread. Run
 * queues each done call in a Waiting block that the thread sees only through a weak pointer. The
 * thread hands its result to deliver, which on the owner's thread clears running and calls every
 * queued done in order. Stop swaps in a fresh block, so a late result finds its owner gone.
 */
#include "search/FirmwareWiring.h"

#include "core/SharedState.h"
#include "core/Utf8Path.h"
#include "firmware/BootProtocol.h"
#include "firmware/CodeFile.h"
#include "firmware/FirmwareStore.h"

FirmwareSteps ProgramFirmwareSteps(SharedState& s) {
    FirmwareSteps steps;
    // Each step captures s by reference, so s must outlive the returned steps; RecordUpdateRun
    // stays empty, so these steps keep no history.
    steps.UpdateBrevalonfirmwareFromWebsite = [&s] { return UpdateBrevalonfirmwareFromWebsite(s); };
    steps.LoadModelFirmware = [&s](int modelType) {
        // The model type is narrowed to uint8_t, and only FirmwareLoad::Loaded counts as success.
        return LoadModelFirmware(s, static_cast<uint8_t>(modelType)) == FirmwareLoad::Loaded;
    };
    steps.StartFirmwareUpdate = [&s] { StartFirmwareUpdate(s); };
    steps.BootReceiveByte = [&s](uint8_t byte) { BootReceiveByte(s, byte); };
    steps.BootBytesLost = [&s] { BootBytesLost(s); };
    return steps;
}

bool LoadCodeFileAsCurrent(SharedState& s, const std::string& file) {
    return UseCodeFileForThisRun(s, PathFromUtf8(file)) == CodeFileRead::Accepted;
}

BackgroundFetch::BackgroundFetch(std::function<void()> cancel, Deliver deliver)
    : cancel_(std::move(cancel)), deliver_(std::move(deliver)) {}

BackgroundFetch::~BackgroundFetch() {
    Stop();
}

void BackgroundFetch::Run(std::function<bool()> fetch, std::function<void(bool)> done) {
    // A Run while a download runs only queues its done call; its fetch is dropped and it gets the
    // running download's result.
    if (done) waiting_->calls.push_back(std::move(done));
    if (waiting_->running) return;
    if (thread_.joinable()) thread_.join();  // the last download has ended
    waiting_->running = true;
    std::weak_ptr<Waiting> owner = waiting_;
    thread_ = std::thread([fetch = std::move(fetch), deliver = deliver_, owner] {
        // A missing fetch counts as a failed download.
        const bool fetched = fetch && fetch();
        deliver([owner, fetched] {
            const std::shared_ptr<Waiting> waiting = owner.lock();
            if (!waiting) return;  // stopped meanwhile
            waiting->running = false;
            // The list is moved out and cleared before the calls run, so a done that calls Run
            // again starts on an empty list.
            const auto calls = std::move(waiting->calls);
            waiting->calls.clear();
            for (const auto& call : calls) call(fetched);
        });
    });
}

bool BackgroundFetch::Running() const {
    return waiting_->running;
}

void BackgroundFetch::Cancel() {
    // Does nothing when no download runs or no cancel was given.
    if (waiting_->running && cancel_) cancel_();
}

void BackgroundFetch::Stop() {
    Cancel();
    if (thread_.joinable()) thread_.join();
    // A result still on its way finds nobody waiting.
    waiting_ = std::make_shared<Waiting>();
}
