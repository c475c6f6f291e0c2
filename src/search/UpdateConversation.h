#pragma once
// The firmware update as the user meets it: its start, the checks of
// model, hardware and version against the current firmware, moving the device
// into its bootloader (by request or by the user's hands), the questions asked
// when a device is found already in its bootloader, and the closing of a
// programming run with its final messages. Everything but the start runs in a
// search pass on the search thread.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "search/FirmwareCheck.h"
#include "search/FirmwareSteps.h"
#include "search/UpdateRunRecord.h"

struct SharedState;
class Clock;

// The characters 0-9 of a version text, in order ("2.02.017" gives "202017").
std::string DigitsOnly(std::string_view text);
// True when the text holds an ASCII letter.
bool HasLetter(std::string_view text);
// The decimal number of DigitsOnly(text); none when the text has no digit or its
// number does not fit a signed 32-bit integer.
std::optional<int32_t> VersionNumber(std::string_view text);

// Whether a device running the firmware version running needs no update to the
// firmware version offered, by the update's own rule: every 2.02 firmware, and a
// 2.00 firmware with a letter in it, counts as current; otherwise the offered
// number must not exceed the running one. None when a version that the
// comparison needs holds no number.
std::optional<bool> FirmwareUpToDate(std::string_view running, std::string_view offered);

// The name shown for a model type: MIRAX, ZET, KOVAN, otherwise the firmware's
// own model text.
std::string ModelNameOf(int modelType, const std::string& firmwareModel);

// The texts of the instruction box and of the completion box (after a finished
// run with a CR between its two parts; after an acknowledged reset without).
std::string InstructionBoxText(SharedState& s);
std::string CompletionBoxText(SharedState& s, bool afterFinishedRun);

// Starts a firmware update (the "Check for Updates and Install" button on the
// GUI thread, or the headless front end): fetches the firmware again (or, when
// the server cannot be reached, takes the code file loaded by hand; see
// FirmwareForCheck), then asks the device for its firmware information. While a programming run is
// on it does nothing at all. True when the query went out; its answer may already have been handled
// on return.
bool StartUpdate(SharedState& s, const FirmwareSteps& steps);

// What the conversation needs of the search's link.
class SearchLink {
  public:
    virtual ~SearchLink() = default;
    virtual void DropTheLink() = 0;
    virtual void StartDispatcher() = 0;
    virtual void ReleaseDispatcher() = 0;
    virtual void Sleep(int ms) = 0;
    // The port of the link (or of the port being tried); "" when not known.
    virtual std::string LinkPort() const { return {}; }
};

// Where the update got to last; the headless front end turns it into its exit code.
enum class UpdateOutcome : uint8_t {
    None,                  // nothing decided since the last Reset
    Refused,               // model or hardware does not suit the firmware
    SettingsRefused,       // the settings would erase the main flash without writing it
    UpToDate,              // the device runs the current firmware or a newer one
    NotComparable,         // a version text without a number
    InBootloader,          // reset request sent (or instructions shown); searching the bootloader
    Declined,              // the user said No to starting a run
    WouldUpdate,           // only a check was asked for: the current firmware would be installed
    ModelUnknown,          // a device in its update mode of a model not known, no firmware chosen
    RunStarted,            // a programming run is on
    Finished,              // the device reset into its new firmware (acknowledged, or after a
                           // matching verify)
    FinishedInUpdateMode,  // the run finished without a reset: the device waits in its
                           // bootloader until it is restarted
    Failed,                // the run failed
    Lost,                  // the bootloader fell silent
    Interrupted,           // the bootloader fell silent after the erase: the firmware is
                           // incomplete until the device is connected again
};

// What the conversation does once the check has found that the device would
// be updated.
enum class UpdateAsk : uint8_t {
    Go,         // the update was asked for outright (the headless update command)
    AskFirst,   // the check is shown and the user asked before more goes to the device
    CheckOnly,  // the check is shown and the conversation ends there (WouldUpdate)
};

class UpdateConversation {
  public:
    void SetUpdateAsk(UpdateAsk ask) { ask_.store(ask); }

    UpdateConversation(SharedState& s, SearchLink& link, const FirmwareSteps& steps, Clock& clock);

    // Connected, LinkMode FirmwareReported: decides whether the device gets the current firmware;
    // either stops (LinkMode Normal, link kept) or moves the device into its bootloader
    // and drops the link (LinkMode Bootloader).
    void Converse();

    // A normal-first search found a device in its bootloader on the open port.
    // True when the user agreed and the programming run has started (connected).
    // Not asked for the device whose run has just finished in its bootloader (see
    // PortWithoutUpdateMode), nor once runs are no longer allowed.
    bool UpdateModeQuestion();

    // A search found the port without a device in its update mode: certain when
    // it answered in the normal protocol or is no longer listed; otherwise (it
    // did not open, or did not answer) after three such passes in a row. A device
    // that waited there after a finished run has then gone or been restarted.
    void PortWithoutUpdateMode(const std::string& port, bool certain);
    // A search found a device in its update mode on the port.
    void PortInUpdateMode(const std::string& port);
    // The port where a finished run left its device in its bootloader, until
    // that device has gone or a new update starts.
    std::optional<std::string> WaitingForRestart() const { return waitingForRestart_.Port; }
    // The port of a device in its update mode whose question the user answered
    // No: not asked about again until that device has gone (as above) or the
    // user asks for the update (AskAgainInUpdateMode).
    std::optional<std::string> DeclinedInUpdateMode() const { return declined_.Port; }
    // The update button while a device waits declined in its update mode (any
    // thread): the next pass asks about it again.
    void AskAgainInUpdateMode() { askAgain_.store(true); }

    // From now on no programming run starts: the update-mode question is not
    // asked and a bootloader found is not connected. The headless front end
    // stops here once the run it was asked for has ended.
    void StopStartingRuns() { runsAllowed_.store(false); }

    // A bootloader-first search found a bootloader. After a failed run the user
    // is asked first; true when the run may start. A No stops this update
    // (LinkMode Normal) and leaves the device unconnected; while the device stays in
    // its bootloader, the next normal-first pass finds it and asks again.
    bool MayStartRun();

    // Connected in bootloader mode (IsBootloaderMode): ends the run when it has finished,
    // failed, been acknowledged by a reset or fallen silent.
    void CloseProgrammingRun();

    // True after a run that failed or fell silent, until a run starts or ends well.
    bool LastRunFailed() const { return lastRunFailed_; }
    // A run is starting (the search connects a bootloader).
    void RunStarting() {
        // The device information is that of this device only when the update
        // began with it connected (and sent it into its bootloader); a device
        // found in its bootloader is known by its bootloader's number.
        const bool fromDevice = outcome_.load() == UpdateOutcome::InBootloader;
        run_ = RunRecordAtStart(s_, std::time(nullptr));
        if (!fromDevice) {
            run_.Serial.clear();
            run_.FromVersion.clear();
        }
        lastRunFailed_ = false;
        waitingForRestart_.Forget();
        declined_.Forget();
        outcome_.store(UpdateOutcome::RunStarted);
    }

    UpdateOutcome Outcome() const { return outcome_.load(); }
    void ResetOutcome() { outcome_.store(UpdateOutcome::None); }

  private:
    void Box(const std::string& text);
    void ShowCheck(const FirmwareCheckFacts& facts);
    std::string WithCheck(const std::string& text) const;
    void LogAndBox(const std::string& text);
    // In Converse: logged, and boxed with the check when the window asks first.
    void LogAndCheckBox(const std::string& text);
    void StopConversation(UpdateOutcome outcome);
    void StartRun();

    SharedState& s_;
    SearchLink& link_;
    const FirmwareSteps& steps_;
    Clock& clock_;
    // A port remembered for the device in its update mode there, forgotten once
    // that device has gone: at once on certain evidence, otherwise after three
    // passes in a row without it.
    struct RememberedPort {
        std::optional<std::string> Port;
        int Misses = 0;
        void Remember(const std::string& port) {
            Port = port;
            Misses = 0;
        }
        void Forget() {
            Port.reset();
            Misses = 0;
        }
        bool Is(const std::string& port) const { return Port && *Port == port; }
        void Without(const std::string& port, bool certain) {
            if (!Is(port)) return;
            // One unanswered probe proves nothing on a busy machine; three in a row do.
            if (!certain && ++Misses < 3) return;
            Forget();
        }
        void With(const std::string& port) {
            if (Is(port)) Misses = 0;
        }
    };
    bool Decline();
    // The question before a run on a device in its update mode: the completion
    // of an interrupted update when the flash was left incomplete.
    std::string UpdateModeQuestionText();
    // Hands the closed run to the update history.
    void RecordRun(const char* outcome, unsigned failedCommand);

    UpdateRunRecord run_;

    bool lastRunFailed_ = false;
    RememberedPort waitingForRestart_;
    RememberedPort declined_;
    std::atomic<bool> askAgain_{false};
    std::atomic<bool> runsAllowed_{true};
    std::atomic<UpdateAsk> ask_{UpdateAsk::Go};
    std::string check_;  // the lines of the check in hand (search thread), joined
    std::atomic<UpdateOutcome> outcome_{UpdateOutcome::None};
};
