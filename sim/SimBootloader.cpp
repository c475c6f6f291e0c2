/*
 * The bootloader side of a virtual breathalyser: Handle takes one request body, switches on its
 * command byte and returns the reply frames together with the reset, silence and busy-time
 * results. Handle, Flash, Programmed and CodeSum each call Fit first, so the flash and its
 * programmed map always match the configured code area. Every reply goes through Reply, which
 * counts replies per run for the one-time faults; a 0x8B request starts a run and clears the
 * per-run counters. Writes only clear bits and mark bytes as programmed, and read code, verify and
 * Programmed look only at programmed bytes unless ReadWholeArea is set.
 */
#include "SimBootloader.h"

#include <algorithm>
#include <stdexcept>

#include "SimFraming.h"
#include "core/ReplyCodes.h"

namespace {

// Largest data payload of one 0x85 frame; an empty or longer payload is refused.
constexpr int kMaxWriteBytes = 236;
// A code area larger than any breathalyser's is cut to this, so a wrong
// configuration cannot eat the machine's memory.
constexpr uint32_t kMaxFlashBytes = 16u << 20;

// Big-endian, as the protocol sends addresses: 0x08003000 gives 08 00 30 00.
std::vector<uint8_t> Address4(uint32_t address) {
    return {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

// The text's raw bytes, with no terminator or length byte.
std::vector<uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

// Memory is rebuilt only on the first call or when the area changes, so written code survives
// between requests. The area is inclusive: 0x08003000 to 0x0801FFFF gives 0x1D000 (118784) bytes,
// and an end below the start gives an empty flash.
void SimBootloader::Fit(const SimBootConfig& config) {
    if (fitted_ && start_ == config.FlashStart && end_ == config.FlashEnd) return;
    start_ = config.FlashStart;
    end_ = config.FlashEnd;
    fitted_ = true;
    const uint64_t size =
        end_ >= start_ ? std::min<uint64_t>(uint64_t{end_} - start_ + 1, kMaxFlashBytes) : 0;
    flash_.assign(static_cast<size_t>(size), 0xFF);
    programmed_.assign(static_cast<size_t>(size), false);
    if (config.StartsProgrammed) {
        // Some earlier firmware: anything but blank.
        for (size_t i = 0; i < flash_.size(); ++i) flash_[i] = static_cast<uint8_t>(i * 7 + 3);
        programmed_.assign(flash_.size(), true);
    }
    writeAddress_ = start_;
}

// The body is command, status, data. Inverting the last byte of the built frame makes the
// receiver's sum check fail.
void SimBootloader::Reply(Answer& answer, const SimBootConfig& config, uint8_t command,
                          uint8_t status, const std::vector<uint8_t>& data, bool corrupt) {
    std::vector<uint8_t> body{command, status};
    body.insert(body.end(), data.begin(), data.end());
    std::vector<uint8_t> frame = BuildBootFrame(body);
    // Progress replies count too, so the k of CorruptReply includes each progress reply of an
    // erase or blank check.
    ++repliesInRun_;
    // corruptReplyDone_ is never cleared, so this fault fires at most once in the life of the
    // device.
    if (config.CorruptReply != 0 && !corruptReplyDone_ && repliesInRun_ == config.CorruptReply) {
        corruptReplyDone_ = true;
        corrupt = true;
    }
    if (corrupt) frame.back() = static_cast<uint8_t>(frame.back() ^ 0xFF);
    answer.Frames.push_back(std::move(frame));
}

// One reply per step from the start of the area up to, but not including, upTo. With 0x1D000 bytes
// and a step of 0x4000 that is 8 replies, the last at 0x0801F000. A step of 0 is taken as 1, and
// the 64-bit counter cannot wrap at the top of the address space.
void SimBootloader::Progress(Answer& answer, const SimBootConfig& config, uint8_t command,
                             uint32_t upTo) {
    const uint32_t step = std::max<uint32_t>(config.EraseStep, 1);
    for (uint64_t a = start_; a < upTo; a += step) {
        Reply(answer, config, command, BootStatus::Accepted, Address4(static_cast<uint32_t>(a)));
    }
}

SimBootloader::Answer SimBootloader::Handle(const std::vector<uint8_t>& body,
                                            const SimBootConfig& config) {
    Fit(config);
    Answer answer;
    if (body.empty()) return answer;
    const uint8_t command = body[0];
    switch (command) {
        case 0x8B:
            // Every programming run begins here.
            repliesInRun_ = 0;
            dataFramesInRun_ = 0;
            codeWritten_ = false;
            Reply(answer, config, command, BootStatus::Accepted, TextBytes(config.DeviceType));
            break;
        case 0x8C:
            Reply(answer, config, command, BootStatus::Accepted, TextBytes(config.BootVersion));
            break;
        case 0x8D:
            Reply(answer, config, command, BootStatus::Accepted, TextBytes(config.DeviceNumber));
            break;
        case 0x80:
            ++startsReceived_;
            writeAddress_ = start_;
            codeComplete_ = false;
            Reply(answer, config, command, BootStatus::Accepted);
            break;
        case 0x81:
            Reply(answer, config, command, BootStatus::Accepted);
            break;
        case 0x82:
            // Progress covers the whole area before the bytes are blanked. outsideSum_ is cleared
            // so that verify sums only what was written since this erase.
            ++erasesReceived_;
            outsideSum_ = 0;
            Progress(answer, config, command, start_ + static_cast<uint32_t>(flash_.size()));
            std::fill(flash_.begin(), flash_.end(), uint8_t{0xFF});
            programmed_.assign(flash_.size(), false);
            Reply(answer, config, command, BootStatus::Accepted);
            break;
        case 0x83: {
            // Progress runs up to the first byte that is not 0xFF. On a blank flash that is one
            // past the area, so the whole area is reported. With StartsProgrammed it is the first
            // byte, so there are no progress replies, only 83 92 and the start address.
            const auto dirty =
                std::find_if(flash_.begin(), flash_.end(), [](uint8_t v) { return v != 0xFF; });
            const auto at = start_ + static_cast<uint32_t>(dirty - flash_.begin());
            Progress(answer, config, command, at);
            if (dirty == flash_.end()) {
                Reply(answer, config, command, BootStatus::Accepted);
            } else {
                Reply(answer, config, command, BootStatus::Refused, Address4(at));
            }
            break;
        }
        case 0x84: {
            // Two to four address bytes, big-endian: 84 08 00 40 00 sets 0x08004000. A refused
            // address leaves the write address where it was.
            const size_t count = body.size() - 1;
            uint32_t address = 0;
            for (size_t k = 1; k < body.size(); ++k) address = (address << 8) | body[k];
            const bool inside =
                count >= 2 && count <= 4 &&
                (config.WritesOutsideArea ||
                 (address >= start_ && uint64_t{address} < uint64_t{start_} + flash_.size()));
            if (inside) writeAddress_ = address;
            Reply(answer, config, command, inside ? BootStatus::Accepted : BootStatus::Refused);
            break;
        }
        case 0x85:
            HandleWrite(answer, config, body);
            break;
        case 0x86: {
            // The frame must hold exactly one byte, 0x71. The code only counts as complete when
            // data was written since the last 0x8B.
            const bool ok = body.size() == 2 && body[1] == 0x71;
            if (ok && codeWritten_) codeComplete_ = true;
            Reply(answer, config, command, ok ? BootStatus::Accepted : BootStatus::Refused);
            break;
        }
        case 0x87: {
            // Bytes written outside the area join the sum, truncated to 16 bits and sent high byte
            // first.
            uint16_t sum = static_cast<uint16_t>(CodeSum(config) + outsideSum_);
            if (config.WrongVerifySum) sum = static_cast<uint16_t>(sum + 1);
            Reply(answer, config, command, BootStatus::Accepted,
                  {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum & 0xFF)});
            break;
        }
        case 0x88:
            // The device always leaves its bootloader, even when AckReset keeps it from answering.
            if (config.AckReset) Reply(answer, config, command, BootStatus::Accepted);
            answer.Reset = true;
            break;
        case 0x8A:
            HandleRead(answer, config);
            break;
        default:
            Reply(answer, config, command, BootStatus::Refused);
            break;
    }
    return answer;
}

void SimBootloader::HandleWrite(Answer& answer, const SimBootConfig& config,
                                const std::vector<uint8_t>& body) {
    const size_t count = body.size() - 1;
    // The refused frame is not counted in dataFramesInRun_, so the resent frame is the k-th again.
    // RefuseDataFrame 3 with RefuseTimes 2 refuses the third frame twice and accepts it the third
    // time.
    if (config.RefuseDataFrame != 0 && config.RefuseTimes != 0 && !refuseDone_ &&
        dataFramesInRun_ + 1 == config.RefuseDataFrame) {
        if (++refusalsGiven_ >= config.RefuseTimes) refuseDone_ = true;
        Reply(answer, config, 0x85, BootStatus::Refused);
        return;
    }
    const uint64_t offset = uint64_t{writeAddress_} - start_;
    // If the write address is below the start, the 64-bit offset wraps to a huge value, but the
    // first test already makes inside false.
    const bool inside = writeAddress_ >= start_ && offset + count <= flash_.size();
    if (count == 0 || count > kMaxWriteBytes || (!inside && !config.WritesOutsideArea)) {
        Reply(answer, config, 0x85, BootStatus::Refused);
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        const uint64_t address = uint64_t{writeAddress_} + k;
        // Bytes outside the area are counted and added to the verify sum, never stored.
        if (address < start_ || address - start_ >= flash_.size()) {
            ++outsideBytes_;
            outsideSum_ += body[k + 1];
            continue;
        }
        // Writing 0xF0 over 0x3C leaves 0x30.
        flash_[address - start_] &= body[k + 1];  // programming clears bits, never sets them
        programmed_[address - start_] = true;
    }
    // The address moves past outside bytes too, so the next frame continues right after this one.
    writeAddress_ += static_cast<uint32_t>(count);
    codeWritten_ = true;
    ++dataFramesInRun_;
    ++dataFramesReceived_;
    // Busy adds up the time for every data frame handled in this call.
    answer.Busy += config.DataFrameTime;

    bool corrupt = false;
    if (config.CorruptDataReply != 0 && !corruptDataDone_ &&
        dataFramesInRun_ == config.CorruptDataReply) {
        corruptDataDone_ = true;
        corrupt = true;
    }
    Reply(answer, config, 0x85, BootStatus::Accepted, {}, corrupt);
    if (config.DuplicateDataReply != 0 && !duplicateDone_ &&
        dataFramesInRun_ == config.DuplicateDataReply) {
        duplicateDone_ = true;
        // This copies the reply just pushed, so if the corrupt fault fired on the same frame, both
        // copies are bad.
        answer.Frames.push_back(answer.Frames.back());
    }
    if (config.SilentAfterDataFrames != 0 && !silentDone_ &&
        dataFramesInRun_ == config.SilentAfterDataFrames) {
        silentDone_ = true;
        // The reply to this frame is still sent; only the frames after it get no answer.
        answer.FallSilent = true;
    }
}

void SimBootloader::HandleRead(Answer& answer, const SimBootConfig& config) {
    // 252 data bytes plus command and status give a LEN of 254.
    const uint32_t chunk = std::clamp<uint32_t>(config.ReadChunk, 1, 252);  // LEN stays <= 254
    size_t i = 0;
    if (config.ReadWholeArea) {
        Reply(answer, config, 0x8A, BootStatus::ReadAddress, Address4(start_));
        while (i < flash_.size()) {
            const size_t n = std::min<size_t>(chunk, flash_.size() - i);
            Reply(answer, config, 0x8A, BootStatus::ReadData,
                  std::vector<uint8_t>(flash_.begin() + static_cast<std::ptrdiff_t>(i),
                                       flash_.begin() + static_cast<std::ptrdiff_t>(i + n)));
            i += n;
        }
        Reply(answer, config, 0x8A, BootStatus::ReadEnd);
        return;
    }
    // Each programmed stretch gets its own address reply. With a chunk of 64, 100 programmed bytes
    // at offset 0 and 10 at offset 200 give 9A, 9B with 64 bytes, 9B with 36, then 9A, 9B with 10,
    // and finally 9C.
    while (i < flash_.size()) {
        if (!programmed_[i]) {
            ++i;
            continue;
        }
        Reply(answer, config, 0x8A, BootStatus::ReadAddress,
              Address4(start_ + static_cast<uint32_t>(i)));
        while (i < flash_.size() && programmed_[i]) {
            std::vector<uint8_t> data;
            while (i < flash_.size() && programmed_[i] && data.size() < chunk) {
                data.push_back(flash_[i++]);
            }
            Reply(answer, config, 0x8A, BootStatus::ReadData, data);
        }
    }
    Reply(answer, config, 0x8A, BootStatus::ReadEnd);
}

std::vector<uint8_t> SimBootloader::Flash(const SimBootConfig& config) {
    Fit(config);
    return flash_;
}

std::vector<std::pair<uint32_t, uint8_t>> SimBootloader::Programmed(const SimBootConfig& config) {
    Fit(config);
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (size_t i = 0; i < flash_.size(); ++i) {
        if (programmed_[i]) out.emplace_back(start_ + static_cast<uint32_t>(i), flash_[i]);
    }
    return out;
}

// Only programmed bytes count, 0xFF ones included, and the sum is truncated to 16 bits.
uint16_t SimBootloader::CodeSum(const SimBootConfig& config) {
    Fit(config);
    uint32_t sum = 0;
    for (size_t i = 0; i < flash_.size(); ++i) {
        if (programmed_[i]) sum += flash_[i];
    }
    return static_cast<uint16_t>(sum);
}

// Values keep what follows the first '=' with trailing CR and spaces removed. Lines are compared
// only after the UTF-8 byte-order mark and trailing CR and spaces are taken off.
bool SimCodeAreaFromModelTable(const std::vector<std::string>& lines, const std::string& family,
                               const std::string& deviceType, uint32_t& start, uint32_t& end) {
    auto value = [](const std::string& line) {
        const auto eq = line.find('=');
        std::string v = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
        return v;
    };
    // Files written on Windows keep their CR when read line by line elsewhere.
    auto bare = [](std::string line) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line;
    };
    const std::string header = "[" + family + "]";
    const std::string wanted = family + deviceType;
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return bare(line) == header; });
    if (it == lines.end()) return false;
    // Groups start on the line after the header. The scan stops at the next section or when fewer
    // than three lines remain. With family STM32 and type 410, the group whose first value is
    // STM32410 and whose next values are 08003000 and 0801FFFF gives 0x08003000 and 0x0801FFFF.
    for (size_t i = static_cast<size_t>(it - lines.begin()) + 1; i + 2 < lines.size(); i += 3) {
        if (bare(lines[i]).rfind('[', 0) == 0) break;
        if (value(lines[i]) != wanted) continue;
        try {
            // Hex text that cannot be parsed, or that is out of range, throws, and the function
            // then returns false.
            start = static_cast<uint32_t>(std::stoul(value(lines[i + 1]), nullptr, 16));
            end = static_cast<uint32_t>(std::stoul(value(lines[i + 2]), nullptr, 16));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    return false;
}
