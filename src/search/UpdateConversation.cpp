#include "search/UpdateConversation.h"

#include <chrono>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <thread>

#include "config/Models.h"
#include "core/Comm.h"
#include "core/LinkStatus.h"
#include "core/SharedState.h"
#include "core/SystemPorts.h"
#include "core/Ui.h"
#include "firmware/BootProtocol.h"
#include "firmware/BootTexts.h"
#include "firmware/ProgrammingRun.h"
#include "link/BackgroundInfo.h"
#include "link/FrameCodec.h"
#include "link/ReceiveRing.h"
#include "search/CheckFirmwareSource.h"
#include "search/FleetTexts.h"
#include "search/SearchTexts.h"
#include "search/UpdateCheckTexts.h"
#include "search/UpdateInterruptedTexts.h"

namespace {

constexpr char kCR = '\r';
constexpr int kResetReplyLimitMs = 80;

std::string T(SharedState& s, const TextRef& ref) {
    return Text(s.Texts, ref);
}

// Joins parts with one CR after each but the last. A part whose own text
// already ends with the CR (a built-in text) gets no second one, so the box
// reads the same from the language file and from the built-in texts.
std::string JoinWithCR(std::initializer_list<std::string> parts) {
    std::string joined;
    size_t i = 0;
    for (const std::string& part : parts) {
        joined += part;
        if (++i < parts.size() && (joined.empty() || joined.back() != kCR)) joined += kCR;
    }
    return joined;
}

struct FirmwareTexts {
    std::string Model, Version, MinHardware;
};

FirmwareTexts CurrentFirmware(const SharedState& s) {
    std::lock_guard lock(s.InfoLock);
    return {s.FirmwareModel, s.FirmwareVersion, s.FirmwareMinHardware};
}

}  // namespace

std::string DigitsOnly(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

bool HasLetter(std::string_view text) {
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

std::optional<int32_t> VersionNumber(std::string_view text) {
    const std::string digits = DigitsOnly(text);
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

namespace {

bool CountsAsCurrent(std::string_view running) {
    return running.find("2.02.") != std::string_view::npos ||
           (running.find("2.00.") != std::string_view::npos && HasLetter(running));
}

}  // namespace

std::optional<bool> FirmwareUpToDate(std::string_view running, std::string_view offered) {
    if (CountsAsCurrent(running)) return true;
    const auto offeredNumber = VersionNumber(offered);
    const auto runningNumber = VersionNumber(running);
    if (!offeredNumber || !runningNumber) return std::nullopt;
    return *offeredNumber <= *runningNumber;
}

std::string ModelNameOf(int modelType, const std::string& firmwareModel) {
    const std::string_view name = ModelTypeName(modelType);
    return name.empty() ? firmwareModel : std::string(name);
}

std::string InstructionBoxText(SharedState& s) {
    return JoinWithCR({T(s, kInstructionTexts[0]), T(s, kInstructionTexts[1]),
                       T(s, kInstructionTexts[2]), T(s, kInstructionTexts[3]),
                       T(s, kInstructionTexts[4])});
}

std::string CompletionBoxText(SharedState& s, bool afterFinishedRun) {
    if (afterFinishedRun) return JoinWithCR({T(s, kUpdatedWithBreakText), T(s, kTurnedOffText)});
    return T(s, kUpdatedText) + T(s, kTurnedOffText);
}

bool StartUpdate(SharedState& s, const FirmwareSteps& steps) {
    // During a programming run there is nothing to start; checked first so
    // that not even a web download starts, which could replace the firmware
    // files the run is reading.
    if (IsBootloaderMode(s.LinkMode.load())) return false;
    // Every check asks the server again: a firmware published since the last
    // check is found.
    if (!FirmwareForCheck(s, steps)) {
        s.ui.LogLine(T(s, kUpdateCheckFailedText));
        return false;
    }
    if (IsBootloaderMode(s.LinkMode.load())) return false;
    // The query is marked as sent before it goes out: its answer is read as
    // firmware information only while LinkMode is FirmwareQuery, and it can come at once.
    // A device-information request the program sent by itself gives way; its
    // answer is then only acknowledged (see DeviceInfoReport).
    bool infoAnswerOnItsWay = false;
    if (!ClaimOperation(s, OperationStates::SingleReply, infoAnswerOnItsWay)) {
        s.ui.LogLine(T(s, kUpdateBusyText));
        s.LinkMode.store(LinkModes::Normal);
        return false;
    }
    s.OperationTicks.store(0);
    s.LinkMode.store(LinkModes::FirmwareQuery);
    const uint8_t query[] = {0x11};
    SendFrame(s, 0x6A, query, false);
    return true;
}

UpdateConversation::UpdateConversation(SharedState& s, SearchLink& link, const FirmwareSteps& steps,
                                       Clock& clock)
    : s_(s), link_(link), steps_(steps), clock_(clock) {}

void UpdateConversation::Box(const std::string& text) {
    s_.ui.Beep();
    s_.ui.MessageBox(text);
}

void UpdateConversation::LogAndBox(const std::string& text) {
    s_.ui.LogLine(text);
    Box(text);
}

void UpdateConversation::LogAndCheckBox(const std::string& text) {
    s_.ui.LogLine(text);
    Box(WithCheck(text));
}

void UpdateConversation::ShowCheck(const FirmwareCheckFacts& facts) {
    check_.clear();
    // An update asked for outright logs what it compares as it goes.
    const bool shown = ask_.load() != UpdateAsk::Go;
    for (const std::string& line : FirmwareCheckLines(s_.Texts, facts)) {
        if (shown) s_.ui.LogLine(line);
        check_ += line;
        check_ += kCR;
    }
}

std::string UpdateConversation::WithCheck(const std::string& text) const {
    // The window shows what was found with the verdict; elsewhere it is in the log.
    return ask_.load() == UpdateAsk::AskFirst ? check_ + text : text;
}

void UpdateConversation::StopConversation(UpdateOutcome outcome) {
    s_.LinkMode.store(LinkModes::Normal);
    outcome_.store(outcome);
}

void UpdateConversation::Converse() {
    s_.ui.SetProgress(0);
    const TAlcoholInformation info = s_.InfoSnapshot();
    FirmwareCheckFacts facts;
    facts.DeviceModel = info.Model;
    facts.Serial = info.ModelSN;
    facts.DeviceFirmware = info.SWVer;
    facts.DeviceHardware = info.HWVer;
    check_.clear();
    const int d = ModelTypeOf(info.Model);
    int f = ModelTypeOf(CurrentFirmware(s_).Model);
    if (f != d) {
        if (!steps_.LoadModelFirmware || !steps_.LoadModelFirmware(d)) {
            ShowCheck(facts);
            LogAndCheckBox(T(s_, kUpdateInvalidModelText));
            StopConversation(UpdateOutcome::Refused);
            return;
        }
        f = ModelTypeOf(CurrentFirmware(s_).Model);
    }
    const FirmwareTexts firmware = CurrentFirmware(s_);
    facts.FirmwareAtHand = true;
    facts.FirmwareModel = ModelNameOf(f, firmware.Model);
    facts.FirmwareVersion = firmware.Version;
    facts.FirmwareMinHardware = firmware.MinHardware;
    ShowCheck(facts);

    s_.ui.LogLine(T(s_, kFirmwareForModelText) + ModelNameOf(f, firmware.Model));
    if (ModelOfType(f) == nullptr) {
        LogAndCheckBox(T(s_, kUpdateInvalidModelText));
        StopConversation(UpdateOutcome::Refused);
        return;
    }

    // A version text without a number cannot be compared; the conversation says
    // which one and stops, the link stays.
    auto numberOrStop = [&](const std::string& text) -> std::optional<int32_t> {
        const auto number = VersionNumber(text);
        if (!number) {
            LogAndCheckBox(T(s_, kVersionWithoutNumberText) + text);
            StopConversation(UpdateOutcome::NotComparable);
        }
        return number;
    };

    s_.ui.LogLine(T(s_, kMinimumHardwareText) + firmware.MinHardware);
    const auto required = numberOrStop(firmware.MinHardware);
    if (!required) return;
    const auto hardware = numberOrStop(info.HWVer);
    if (!hardware) return;
    if (*required > *hardware) {
        Box(WithCheck(T(s_, kNotCompatibleText)));
        StopConversation(UpdateOutcome::Refused);
        return;
    }

    s_.ui.LogLine(T(s_, kUpdateVersionText) + firmware.Version);
    // Every 2.02 firmware, and a 2.00 firmware with a letter in it, counts as current.
    bool upToDate = CountsAsCurrent(info.SWVer);
    if (!upToDate) {
        const auto offered = numberOrStop(firmware.Version);
        if (!offered) return;
        const auto running = numberOrStop(info.SWVer);
        if (!running) return;
        upToDate = *offered <= *running;
    }
    if (upToDate) {
        Box(WithCheck(T(s_, kAlreadyLatestText)));
        StopConversation(UpdateOutcome::UpToDate);
        return;
    }

    // Settings under which a run would be refused are refused here, while the
    // device still runs its firmware, rather than after it has been sent into
    // its bootloader.
    if (ErasesWithoutWriting(s_.Flash)) {
        LogAndCheckBox(T(s_, kEraseWithoutWriteText));
        StopConversation(UpdateOutcome::SettingsRefused);
        return;
    }

    // Nothing but the firmware query has gone to the device so far; the user
    // sees what was found and says whether more may follow.
    const std::string verdict = T(s_, kCheckNewerText);
    const UpdateAsk ask = ask_.load();
    if (ask != UpdateAsk::Go) s_.ui.LogLine(verdict);
    if (ask == UpdateAsk::CheckOnly) {
        s_.ui.LogLine(T(s_, kCheckOnlyText));
        StopConversation(UpdateOutcome::WouldUpdate);
        return;
    }
    if (ask == UpdateAsk::AskFirst &&
        s_.ui.Question(check_ + verdict + kCR + T(s_, kUpdateNowQuestionText), false) !=
            Answer::Yes) {
        s_.ui.LogLine(T(s_, kNotUpdatedText));
        StopConversation(UpdateOutcome::Declined);
        return;
    }

    // Without a programming run to follow, a device sent into its bootloader
    // would be left there.
    if (!steps_.StartFirmwareUpdate) {
        s_.ui.LogLine(T(s_, kUpdateFailedText));
        StopConversation(UpdateOutcome::Failed);
        return;
    }

    // Into the bootloader: the reset request, its answer read from the ring by
    // this thread once no dispatcher can take it away. The ring starts again
    // for the answer (the writer applies the reset).
    link_.ReleaseDispatcher();
    const uint32_t ticket = AskRingReset(s_);
    const uint8_t reset[] = {0x11, 'R', 'e', 's', 'e', 't', 'M', 'C', 'U'};
    SendFrame(s_, 0xA0, reset, true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kResetReplyLimitMs);
    auto acknowledged = [&] {
        return BytesSinceReset(s_, ticket) > 6 && s_.RxRing[0] == 0xAA && s_.RxRing[1] == 0xFE &&
               s_.RxRing[4] == 0xA0 && s_.RxRing[5] == ReplyCodes::Accepted;
    };
    while (!acknowledged() && std::chrono::steady_clock::now() < deadline) link_.Sleep(1);
    const bool accepted = acknowledged();

    s_.LinkMode.store(LinkModes::Bootloader);
    if (s_.Connected.load() == 1) s_.comm.StopComm();
    s_.ui.SetMainButtons(false);
    // The port is closed: nothing stores into the ring any more.
    ResetRingWhileClosed(s_);
    s_.Connected.store(0);
    lastRunFailed_ = false;
    // A new update: whatever waited in its bootloader before is this device now.
    waitingForRestart_.Forget();
    declined_.Forget();
    outcome_.store(UpdateOutcome::InBootloader);
    Box(accepted ? T(s_, kResetAcceptedText) : InstructionBoxText(s_));
}

bool UpdateConversation::Decline() {
    // Not asked again every second: the device waits in its update mode until
    // it has gone or the user asks for the update.
    declined_.Remember(link_.LinkPort());
    outcome_.store(UpdateOutcome::Declined);
    return false;
}

std::string UpdateConversation::UpdateModeQuestionText() {
    return T(s_, s_.Boot.FlashIncomplete.load() ? kCompleteInterruptedQuestionText
                                                : kUpdateModeQuestionText);
}

void UpdateConversation::RecordRun(const char* outcome, unsigned failedCommand) {
    if (!steps_.RecordUpdateRun) return;
    UpdateRunRecord record = run_;
    record.Outcome = outcome;
    if (failedCommand != 0) record.FailedStep = FailedStepName(failedCommand);
    {
        std::lock_guard lock(s_.Boot.Lock);
        record.DeviceNumber = s_.Boot.DeviceNumber;
    }
    steps_.RecordUpdateRun(record);
}

bool UpdateConversation::UpdateModeQuestion() {
    if (!steps_.StartFirmwareUpdate || !runsAllowed_.load()) return false;
    // The device of a finished run, still in its bootloader: the run is over and
    // the user has been told to restart it; it is not offered another one.
    if (waitingForRestart_.Is(link_.LinkPort())) return false;
    if (askAgain_.exchange(false)) declined_.Forget();
    if (declined_.Is(link_.LinkPort())) return false;
    const int d = ModelTypeOf(s_.InfoSnapshot().Model);
    const std::string firmwareModel = CurrentFirmware(s_).Model;
    const int f = ModelTypeOf(firmwareModel);
    // Neither the device's model nor a firmware is known: a run could only be
    // refused ("Invalid Brevalon Model!") and started again at every pass. The
    // user is told how to choose the firmware, once for this device.
    if (d == 0 && f == 0) {
        LogAndBox(T(s_, kUnknownModelInUpdateModeText));
        Decline();
        outcome_.store(UpdateOutcome::ModelUnknown);
        return false;
    }
    if (s_.ui.Question(UpdateModeQuestionText(), false) != Answer::Yes) return Decline();
    if (d != f) {
        const std::string question = T(s_, kFirmwareForModelText) + ModelNameOf(f, firmwareModel) +
                                     kCR + T(s_, kIncompatibleModelQuestionText);
        if (s_.ui.Question(question, false) != Answer::Yes) return Decline();
        std::lock_guard lock(s_.InfoLock);
        s_.DeviceInfo.Model = firmwareModel;
    }
    StartRun();
    return true;
}

void UpdateConversation::StartRun() {
    // The new dispatcher starts the ring again; the port stays open.
    s_.LinkMode.store(LinkModes::Bootloader);
    s_.ui.SetMainButtons(false);
    s_.Connected.store(1);
    link_.StartDispatcher();
    s_.ui.LogLine(T(s_, kConnectedText));
    StepBootTicks(s_, false);
    s_.ui.SetLogLines({});
    RunStarting();
    steps_.StartFirmwareUpdate();
    s_.ui.LogLine(T(s_, kStartUpdateText));
    StepBootTicks(s_, false);
    s_.ui.SetProgress(0);
}

void UpdateConversation::PortWithoutUpdateMode(const std::string& port, bool certain) {
    waitingForRestart_.Without(port, certain);
    declined_.Without(port, certain);
}

void UpdateConversation::PortInUpdateMode(const std::string& port) {
    waitingForRestart_.With(port);
    declined_.With(port);
}

bool UpdateConversation::MayStartRun() {
    if (!steps_.StartFirmwareUpdate || !runsAllowed_.load()) return false;
    if (!lastRunFailed_) return true;
    // A run on this device has failed: another one starts only when the user
    // asks for it, never by itself at every second pass.
    if (s_.ui.Question(UpdateModeQuestionText(), false) == Answer::Yes) return true;
    lastRunFailed_ = false;
    StopConversation(UpdateOutcome::Declined);
    declined_.Remember(link_.LinkPort());
    return false;
}

void UpdateConversation::CloseProgrammingRun() {
    s_.SearchProgress.store(0);
    switch (ReadProgrammingRun(s_)) {
        case ProgrammingRunState::Running:
            return;
        case ProgrammingRunState::Finished: {
            // Without a reset the device is still in its bootloader (no automatic
            // reset, no verify, or a read-back): it is not "turned off", and the
            // search must not take it for a device waiting for an update.
            waitingForRestart_.Remember(link_.LinkPort());
            link_.DropTheLink();
            s_.ui.SetProgress(0);
            s_.ui.LogLine(T(s_, kUpdateCompleteText));
            const std::tm now = clock_.Now();
            s_.ui.LogLine(T(s_, kFinishedTimeText) + clock_.ShortDate(now) + "-" +
                          clock_.LongTime(now));
            s_.ui.LogLine(T(s_, kWaitsInUpdateModeText));
            s_.LinkMode.store(LinkModes::Normal);
            s_.FlashResult.store(0);
            lastRunFailed_ = false;
            outcome_.store(UpdateOutcome::FinishedInUpdateMode);
            RecordRun(kRunUpdatedInUpdateMode, 0);
            Box(JoinWithCR({T(s_, kUpdatedWithBreakText), T(s_, kWaitsInUpdateModeText)}));
            return;
        }
        case ProgrammingRunState::Failed: {
            const unsigned step = s_.FlashResult.load();
            link_.DropTheLink();
            s_.ui.SetProgress(0);
            s_.ui.LogLine(T(s_, kUpdateFailedText));
            s_.FlashResult.store(0);
            lastRunFailed_ = true;
            outcome_.store(UpdateOutcome::Failed);
            RecordRun(kRunFailed, step);
            return;
        }
        case ProgrammingRunState::Reset:
            // Acknowledged, or requested after a matching verify with the
            // acknowledgement lost: the device runs its new firmware either way.
            s_.LinkMode.store(LinkModes::Normal);
            link_.DropTheLink();
            s_.ui.LogLine(T(s_, kTurnOnAgainText));
            lastRunFailed_ = false;
            outcome_.store(UpdateOutcome::Finished);
            // Kept before the box: it waits for its OK, and a program ended
            // meanwhile must not lose the run.
            RecordRun(kRunUpdated, 0);
            Box(CompletionBoxText(s_, false));
            return;
        case ProgrammingRunState::Silent:
            link_.DropTheLink();
            s_.ui.LogLine(T(s_, kBootloaderLostText));
            lastRunFailed_ = true;
            outcome_.store(UpdateOutcome::Lost);
            RecordRun(kRunNoAnswer, CommandOutstanding(s_));
            return;
        case ProgrammingRunState::Interrupted: {
            // The flash was erased: the device has no complete firmware until it
            // is connected again, found in its update mode and the run finished.
            const unsigned step = CommandOutstanding(s_);
            LinkStatus status;
            status.State = LinkState::Searching;
            status.UpdateInterrupted = true;
            status.LostPort = link_.LinkPort();
            link_.DropTheLink();
            s_.ui.SetProgress(0);
            s_.ui.LogLine(T(s_, kBootloaderLostText));
            lastRunFailed_ = true;
            outcome_.store(UpdateOutcome::Interrupted);
            RecordRun(kRunInterrupted, step);
            // The status line says it while the box waits for its OK.
            s_.ui.SetLinkStatus(status);
            LogAndBox(T(s_, kUpdateInterruptedText));
            return;
        }
    }
}
