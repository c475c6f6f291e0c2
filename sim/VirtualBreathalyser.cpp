/*
 * Implements VirtualBreathalyser. Receive feeds each byte to either the normal parser or the
 * bootloader parser, chosen by config_.InBootloader, and passes completed frames to HandleFrame,
 * HandleRecordFrame or HandleBootFrame. Every answered frame goes through Emit, which applies the
 * fault knobs and advances the frame and byte counters; SendRecord adds per-record corruption and
 * the fall-silent trigger. All state sits behind one mutex: public methods lock it and the private
 * helpers run inside those locks, which is why RecordFrameLocked takes no lock. Reconnecting,
 * switching mode or leaving silence clears both parsers and any record download.
 */
#include "VirtualBreathalyser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "SimReports.h"

namespace {

// This first payload byte marks a request; a payload with any other first byte is treated as an
// acknowledgement.
constexpr uint8_t kRequest = 0x11;

// Needs 0x11 followed by the eight bytes "ResetMCU". Only 8 bytes are compared, so no terminator
// is required, and extra trailing bytes are accepted.
bool IsResetRequest(const SimReceivedFrame& frame) {
    static constexpr char kText[] = "ResetMCU";
    return frame.Payload.size() >= 9 && frame.Payload[0] == kRequest &&
           std::memcmp(frame.Payload.data() + 1, kText, 8) == 0;
}

std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& payload) {
    return BuildDeviceFrame(command, payload);
}

}  // namespace

VirtualBreathalyser::VirtualBreathalyser(SimDeviceConfig config) : config_(std::move(config)) {}

// Bytes are logged before silence is checked, so a silent device still records what it was sent.
// The mode is checked per byte: after an accepted reset, the rest of the same buffer goes to the
// boot parser. Once silence begins in mid-buffer, the remaining bytes are never parsed.
std::vector<uint8_t> VirtualBreathalyser::Receive(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> out;
    if (recording_) received_.insert(received_.end(), bytes.begin(), bytes.end());
    for (uint8_t b : bytes) {
        if (silent_) break;
        if (config_.InBootloader) {
            if (auto body = bootParser_.Feed(b)) HandleBootFrame(*body, out);
        } else if (auto frame = parser_.Feed(b)) {
            // Frames with a bad sum are still logged but are not answered.
            if (recording_) receivedFrames_.push_back(*frame);
            if (frame->ChecksumOk) HandleFrame(*frame, out);
        }
    }
    return out;
}

void VirtualBreathalyser::HandleFrame(const SimReceivedFrame& frame, std::vector<uint8_t>& out) {
    // Record frames are routed before the request check because their one-byte acknowledgements
    // drive the download.
    if (frame.Command == 0x84) {
        HandleRecordFrame(frame, out);
        return;
    }
    // Anything that is not a request is an acknowledgement of a report: nothing to do.
    if (frame.Payload.empty() || frame.Payload[0] != kRequest) return;
    switch (frame.Command) {
        case 0x81:
            if (config_.AnswersDeviceInfo) Emit(Frame(0x81, DeviceInfoPayload(config_)), out);
            break;
        case 0x82:
            Emit(Frame(0x82, ClockPayload(config_)), out);
            break;
        case 0x83:
            Emit(Frame(0x83, RecordMemoryPayload(config_)), out);
            break;
        case 0x6A: {
            std::vector<uint8_t> payload = FullStatusPayload(config_);
            // A value of 0 suppresses the answer entirely. Any other value cuts the 46-byte
            // payload: 10 sends only the model code, and 100 sends everything.
            if (config_.StatusReplyBytes) {
                if (*config_.StatusReplyBytes == 0) break;
                payload.resize(std::min<size_t>(payload.size(), *config_.StatusReplyBytes));
            }
            Emit(Frame(0x6A, payload), out);
            break;
        }
        case 0xA0:
            if (!IsResetRequest(frame)) break;
            // After the reply, later bytes reach the boot parser from a clean state and any record
            // download is dropped. Silent matches no branch, so it sends nothing and changes
            // nothing.
            if (config_.ResetRequest == SimDeviceConfig::ResetReply::Accept) {
                const std::array<uint8_t, 1> accepted{ReplyCodes::Accepted};
                Emit(BuildDeviceFrame(0xA0, accepted), out);
                config_.InBootloader = true;
                bootParser_.Reset();
                download_ = {};
            } else if (config_.ResetRequest == SimDeviceConfig::ResetReply::Refuse) {
                const std::array<uint8_t, 1> refused{ReplyCodes::ChecksumError};
                Emit(BuildDeviceFrame(0xA0, refused), out);
            } else if (config_.ResetRequest == SimDeviceConfig::ResetReply::ByHand) {
                // Nothing is sent now; ResetLink performs the switch at the next connection.
                intoBootloaderByHand_ = true;
            }
            break;
        default:
            break;
    }
}

void VirtualBreathalyser::HandleRecordFrame(const SimReceivedFrame& frame,
                                            std::vector<uint8_t>& out) {
    const auto& p = frame.Payload;
    // The request is 11 FF FF LL LL, giving first and last record numbers big-endian. First is
    // raised to 1 and last is capped at the stored count, so asking for 0..10 with 3 stored sends
    // 1..3.
    if (p.size() >= 5 && p[0] == kRequest) {
        const uint16_t count =
            static_cast<uint16_t>(std::min<size_t>(config_.Records.size(), 0xFFFF));
        const uint16_t first = std::max<uint16_t>(1, static_cast<uint16_t>((p[1] << 8) | p[2]));
        const uint16_t last = std::min<uint16_t>(count, static_cast<uint16_t>((p[3] << 8) | p[4]));
        // Clearing before the range check means any new request abandons a running download, even
        // one that asks for nothing.
        download_ = {};
        if (first > last) return;  // nothing stored in that range: the device stays quiet
        download_ = {true, first, last};
        if (config_.Burst) {
            // All at once; the acknowledgements that follow find the download over.
            for (uint32_t n = first; n <= last && !silent_; ++n)
                SendRecord(static_cast<uint16_t>(n), out);
            download_ = {};
            return;
        }
        SendRecord(first, out);
        return;
    }
    // An acknowledgement counts only if it is exactly one byte and a download is running; anything
    // else is ignored.
    if (p.size() != 1 || !download_.Active) return;
    switch (p[0]) {
        case ReplyCodes::Accepted:
            // For range 1..3, the Accepted after record 3 ends the download without sending
            // anything.
            if (download_.Current >= download_.Last) {
                download_ = {};  // the PC should have said Finished; the download is over anyway
                return;
            }
            ++download_.Current;
            SendRecord(download_.Current, out);
            break;
        case ReplyCodes::ChecksumError:
            // This resends the same number. Since CorruptRecord counts sends, times = 2 gives two
            // bad copies before a good one.
            SendRecord(download_.Current, out);
            break;
        case ReplyCodes::Finished:
            download_ = {};
            break;
        default:
            break;
    }
}

void VirtualBreathalyser::HandleBootFrame(const std::vector<uint8_t>& body,
                                          std::vector<uint8_t>& out) {
    if (recording_) receivedBootFrames_.push_back(body);
    SimBootloader::Answer answer = boot_.Handle(body, config_.Boot);
    // Busy time adds up across Receive calls until TakeAnswerDelay collects it.
    answerDelay_ += answer.Busy;
    for (auto& frame : answer.Frames) Emit(std::move(frame), out);
    // Setting silent_ here ends Receive's byte loop for the rest of the buffer.
    if (answer.FallSilent) silent_ = true;
    if (answer.Reset) {
        // Back in the firmware: the normal protocol, and the new version once a
        // whole code has been written.
        config_.InBootloader = false;
        parser_.Reset();
        bootParser_.Reset();
        // SWVer changes only when the bootloader reports a complete code and an updated version is
        // configured; otherwise the old version stays.
        if (boot_.CodeComplete() && !config_.Boot.UpdatedSWVer.empty()) {
            config_.SWVer = config_.Boot.UpdatedSWVer;
        }
    }
}

std::chrono::microseconds VirtualBreathalyser::TakeAnswerDelay() {
    std::lock_guard lock(mutex_);
    // Reading and zeroing under one lock reports each delay exactly once.
    const auto delay = answerDelay_;
    answerDelay_ = std::chrono::microseconds{0};
    return delay;
}

std::vector<uint8_t> VirtualBreathalyser::Flash() const {
    std::lock_guard lock(mutex_);
    return boot_.Flash(config_.Boot);
}

std::vector<std::pair<uint32_t, uint8_t>> VirtualBreathalyser::ProgrammedCode() const {
    std::lock_guard lock(mutex_);
    return boot_.Programmed(config_.Boot);
}

uint64_t VirtualBreathalyser::DataFramesReceived() const {
    std::lock_guard lock(mutex_);
    return boot_.DataFramesReceived();
}

uint64_t VirtualBreathalyser::StartsReceived() const {
    std::lock_guard lock(mutex_);
    return boot_.StartsReceived();
}

uint64_t VirtualBreathalyser::ErasesReceived() const {
    std::lock_guard lock(mutex_);
    return boot_.ErasesReceived();
}

uint64_t VirtualBreathalyser::BytesWrittenOutsideArea() const {
    std::lock_guard lock(mutex_);
    return boot_.BytesWrittenOutsideArea();
}

std::vector<std::vector<uint8_t>> VirtualBreathalyser::ReceivedBootFrames() const {
    std::lock_guard lock(mutex_);
    return receivedBootFrames_;
}

void VirtualBreathalyser::SendRecord(uint16_t number, std::vector<uint8_t>& out) {
    std::vector<uint8_t> frame = RecordFrameLocked(number);
    // Numbers with no stored record send nothing and are not logged in recordsSent_.
    if (frame.empty()) return;
    if (auto it = corruptRecords_.find(number); it != corruptRecords_.end()) {
        // The last byte, the frame's sum, is inverted. The entry is removed once its count of bad
        // sends runs out.
        frame.back() = static_cast<uint8_t>(frame.back() ^ 0xFF);
        if (--it->second == 0) corruptRecords_.erase(it);
    }
    recordsSent_.push_back(number);
    Emit(std::move(frame), out);
    // This also fires on a resend of the same record number.
    if (silentAfterRecord_ != 0 && number == silentAfterRecord_) silent_ = true;
}

void VirtualBreathalyser::Emit(std::vector<uint8_t> frame, std::vector<uint8_t>& out) {
    // Frame indices are taken before the increment, so index 0 is the first frame ever answered.
    // Every knob entry is erased when used, so each fires only once.
    if (corruptFrames_.erase(framesSent_) > 0) {
        frame.back() = static_cast<uint8_t>(frame.back() ^ 0xFF);
    }
    ++framesSent_;
    const size_t before = out.size();
    for (uint8_t b : frame) {
        // Positions count intended bytes, so drops and inserts do not shift later positions. An
        // insert at p goes before byte p, so dropping 5 and inserting at 5 replaces that byte.
        if (auto it = insertBytes_.find(bytePosition_); it != insertBytes_.end()) {
            out.push_back(it->second);
            insertBytes_.erase(it);
        }
        if (dropBytes_.erase(bytePosition_) == 0) out.push_back(b);
        ++bytePosition_;
    }
    // Only what actually reached out is counted, after drops and inserts.
    bytesSent_ += out.size() - before;
}

std::vector<uint8_t> VirtualBreathalyser::RecordFrameLocked(uint16_t number) const {
    // Record numbers are 1-based; 0, or any number above the stored count, gives an empty vector.
    if (number == 0 || number > config_.Records.size()) return {};
    return Frame(0x84, RecordPayload(config_.Records[number - 1]));
}

void VirtualBreathalyser::ResetLink() {
    std::lock_guard lock(mutex_);
    if (intoBootloaderByHand_) {
        // Unplugged, put into its update mode by its user, plugged in again.
        intoBootloaderByHand_ = false;
        config_.InBootloader = true;
    }
    parser_.Reset();
    bootParser_.Reset();
    download_ = {};
}

SimDeviceConfig VirtualBreathalyser::Config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// change runs while the non-recursive mutex is held, so it must not call this object, or it
// deadlocks. Changing InBootloader here, unlike SetBootloader, leaves the parsers and any download
// as they are.
void VirtualBreathalyser::Configure(const std::function<void(SimDeviceConfig&)>& change) {
    std::lock_guard lock(mutex_);
    change(config_);
}

void VirtualBreathalyser::SetRecords(std::vector<SimRecord> records) {
    std::lock_guard lock(mutex_);
    config_.Records = std::move(records);
}

void VirtualBreathalyser::SetBootloader(bool inBootloader) {
    std::lock_guard lock(mutex_);
    config_.InBootloader = inBootloader;
    parser_.Reset();
    bootParser_.Reset();
    download_ = {};
}

bool VirtualBreathalyser::InBootloader() const {
    std::lock_guard lock(mutex_);
    return config_.InBootloader;
}

// These frames bypass Emit, so no knob or counter applies. 0x6A is always full length here, but
// 0x81 still honours DeviceInfoBytes because that cut is inside the payload builder.
std::vector<uint8_t> VirtualBreathalyser::MakeReport(uint8_t command, uint8_t code) const {
    std::lock_guard lock(mutex_);
    switch (command) {
        case 0x80:
            return Frame(command, RunStatusPayload(config_));
        case 0x81:
            return Frame(command, DeviceInfoPayload(config_));
        case 0x82:
            return Frame(command, ClockPayload(config_));
        case 0x83:
            return Frame(command, RecordMemoryPayload(config_));
        case 0x6A:
            return Frame(command, FullStatusPayload(config_));
        case 0x61:
            return Frame(command, SerialNumberPayload(config_));
        case 0x62:
            return Frame(command, SettingsPayload(config_));
        case 0x63:
            return Frame(command, SensorLedPayload(config_));
        case 0x65:
            return Frame(command, StartLogoPayload(config_));
        case 0x9C:
            return Frame(command, PrintHeaderPayload(config_));
        case 0x6F:
            return Frame(command, {ReplyCodes::Finished});
        case 0x9A:
        case 0x9B:
            return Frame(command, {code});
        default:
            return {};
    }
}

std::vector<uint8_t> VirtualBreathalyser::MakeRecordFrame(uint16_t number) const {
    std::lock_guard lock(mutex_);
    return RecordFrameLocked(number);
}

void VirtualBreathalyser::CorruptOutgoingFrame(uint64_t frameIndex) {
    std::lock_guard lock(mutex_);
    corruptFrames_.insert(frameIndex);
}

void VirtualBreathalyser::CorruptRecord(uint16_t number, unsigned times) {
    std::lock_guard lock(mutex_);
    // A nonzero times replaces any pending count for that record instead of adding to it.
    if (times == 0) {
        corruptRecords_.erase(number);
    } else {
        corruptRecords_[number] = times;
    }
}

void VirtualBreathalyser::DropOutgoingByte(uint64_t position) {
    std::lock_guard lock(mutex_);
    dropBytes_.insert(position);
}

void VirtualBreathalyser::InsertOutgoingByte(uint64_t position, uint8_t value) {
    std::lock_guard lock(mutex_);
    insertBytes_[position] = value;
}

void VirtualBreathalyser::FallSilentAfterRecord(uint16_t number) {
    std::lock_guard lock(mutex_);
    silentAfterRecord_ = number;
}

void VirtualBreathalyser::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    // State is cleared only when leaving silence. Resetting silentAfterRecord_ stops the trigger
    // from firing again on the next pass.
    if (silent_ && !silent) {
        parser_.Reset();
        bootParser_.Reset();
        download_ = {};
        silentAfterRecord_ = 0;
    }
    silent_ = silent;
}

bool VirtualBreathalyser::IsSilent() const {
    std::lock_guard lock(mutex_);
    return silent_;
}

void VirtualBreathalyser::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<uint8_t> VirtualBreathalyser::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<SimReceivedFrame> VirtualBreathalyser::ReceivedFrames() const {
    std::lock_guard lock(mutex_);
    return receivedFrames_;
}

void VirtualBreathalyser::ClearReceived() {
    std::lock_guard lock(mutex_);
    // Only the logs are cleared. framesSent_ and bytePosition_ keep running, so fault positions
    // stay counted from the device's creation.
    received_.clear();
    receivedFrames_.clear();
    receivedBootFrames_.clear();
    recordsSent_.clear();
}

std::vector<uint16_t> VirtualBreathalyser::RecordsSent() const {
    std::lock_guard lock(mutex_);
    return recordsSent_;
}

uint64_t VirtualBreathalyser::FramesSent() const {
    std::lock_guard lock(mutex_);
    return framesSent_;
}

uint64_t VirtualBreathalyser::BytesSent() const {
    std::lock_guard lock(mutex_);
    return bytesSent_;
}

bool VirtualBreathalyser::DownloadActive() const {
    std::lock_guard lock(mutex_);
    return download_.Active;
}
