#pragma once
// The variables through which the parts of the program cooperate: receive ring,
// send buffer, link and operation state, device information, firmware state and
// the loaded configuration. One instance per program (and per test); everything
// receives it by reference.
//
// Threads: the serial I/O thread stores received bytes; the dispatcher thread
// parses them and runs the report handlers; the search thread probes ports and
// supervises the link; the GUI thread runs the buttons. Byte and word variables
// touched by several threads are atomics. TxPayload is filled and sent under
// TxLock. The texts and lists (DeviceInfo, RecordLines, the firmware texts) are
// guarded by InfoLock; never hold it while calling the Ui.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/BootState.h"
#include "core/ChangeSignal.h"
#include "core/DownloadKeeping.h"
#include "core/DownloadSink.h"
#include "core/FirmwarePlaces.h"
#include "core/LinkModes.h"
#include "core/OperationStates.h"
#include "core/RecordAckState.h"
#include "core/TextTable.h"

class Ui;
class Comm;
class WebAccess;

// Positions of RxRing. The bootloader answers a read-code request with its
// whole code area in one unpaced burst: the largest area in the model table is
// 500 KiB (0x08003000-0x0807FFFF), which arrives as about 510 KiB of frames (6
// bytes of frame around every 252 code bytes). The ring holds twice that, so
// the burst fits even when the dispatcher takes nothing meanwhile.
inline constexpr uint32_t kRingSize = 1u << 20;

// Step switches of the flash programming and the MCU family, from settings.ini.
struct FlashSettings {
    bool EraseUserInformation = false;
    bool EraseMain = false;
    bool VerifyBlank = false;
    bool WriteCode = false;
    bool VerifyCode = false;
    bool ReadCode = false;
    bool AutomaticReset = false;
    std::string McuType;
};

// States of the frame parser.
enum RxParserState : uint8_t {
    Hunt = 0,
    GotAA = 1,
    LengthHigh = 2,
    LengthLow = 3,
    Command = 4,
    Body = 5
};

struct SharedState {
    SharedState(Ui& ui, Comm& comm) : ui(ui), comm(comm) {}
    // The serial component's receive handler stores into this object, from the
    // component's own thread: the port is closed (and a block being handed over
    // has arrived) before anything here is destroyed. Closing a port that the
    // program has closed already does nothing.
    ~SharedState();
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    Ui& ui;
    Comm& comm;

    // --- receive ring and send buffer ---
    // The ring has one writer, the serial component's receive handler: only it
    // stores into RxRing and moves RxWritePos while a port is open. Everyone
    // else who wants the ring started again at position 0 asks for it
    // (RxResetAsked), and the writer applies the reset before its next block
    // (RxResetDone); see link/ReceiveRing.h.
    std::vector<uint8_t> RxRing = std::vector<uint8_t>(kRingSize);  // never resized
    std::atomic<uint32_t> RxWritePos{0};  // published with release after the bytes are stored
    std::atomic<uint32_t> RxReadPos{0};
    ChangeSignal RxSignal;  // bumped after every stored block; the dispatcher waits on it
    std::atomic<uint32_t> RxResetAsked{0};  // number of the latest reset asked for
    std::atomic<uint32_t> RxResetDone{0};   // number of the latest reset applied
    std::atomic<uint16_t> RxResetClear{0};  // bytes from position 0 the next reset zeroes
    // The reset whose ring the dispatcher reads (its RxReadPos counts from it);
    // until it equals RxResetDone the writer counts the ring as unread from 0.
    std::atomic<uint32_t> RxReadResetSeen{0};
    // Bytes the writer had no room for since the last reset: the ring was full
    // of bytes not yet taken. Taken (and set back to 0) by the dispatcher.
    std::atomic<uint32_t> RxLostBytes{0};
    std::mutex TxLock;
    std::array<uint8_t, 513> TxPayload{};
    std::array<uint8_t, 2049> RxFrame{};

    // --- frame parser (dispatcher thread only) ---
    uint8_t RxState = Hunt;
    int32_t RxExpected = 0;
    int32_t RxCount = 0;
    uint8_t RxSum = 0;
    std::atomic<bool> DebugMode{false};
    // Record packets answered by the serial thread as they arrive (link/RecordAck.h).
    RecordAckState RecordAck;

    // --- link and search ---
    std::atomic<uint8_t> Connected{0};
    std::atomic<int32_t> PortBaudRate{115200};
    std::atomic<uint8_t> LinkMode{LinkModes::Normal};  // core/LinkModes.h
    std::atomic<uint8_t> SearchTrigger{0};
    std::atomic<int32_t> SearchProgress{0};
    std::atomic<int32_t> BootTicks{0};

    // --- device operation ---
    std::atomic<uint8_t> OperationState{OperationStates::Idle};  // core/OperationStates.h
    std::atomic<uint8_t> OperationTicks{0};
    std::atomic<int32_t> ProgressCount{0};
    // The program's own device-information request after a connect was given
    // up unanswered; an answer that still comes is taken quietly (link/BackgroundInfo.h).
    std::atomic<bool> BackgroundInfoLate{false};
    // A record download has had its device-information answer: a second one
    // (the device answered both the program's own request and the button's)
    // must not ask for the record memory again (link/DeviceReports.cpp).
    std::atomic<bool> DownloadInfoAnswered{false};
    // Record downloads that have ended with every record the device holds
    // (none, for a device that holds none): tells their end to the search.
    std::atomic<uint32_t> DownloadsCompleted{0};
    // The download under way has asked for its records (the record-memory
    // report came): only then can it be cut off.
    std::atomic<bool> RecordsRequested{false};
    // Where every finished download goes (complete, cut off, or of a device
    // that holds no records).
    DownloadSink Downloads;
    // Whether they have been kept (archived), as the front end reports it.
    DownloadKeeping Keeping;

    // --- guarded by InfoLock ---
    mutable std::mutex InfoLock;
    std::shared_ptr<std::vector<std::string>> RecordLines;  // absent until the first record request
    TAlcoholInformation DeviceInfo;
    // The model the device reported in its last information answer: an opened
    // results file sets DeviceInfo.Model to its own, the status line keeps this.
    std::string ReportedModel;
    // Device-information reports handled so far (after DeviceInfo took their
    // values): tells a report of the device now connected from values kept
    // from an earlier link or set by an opened file.
    std::atomic<uint32_t> DeviceInfoReports{0};
    std::string FirmwareModel;
    std::string FirmwareVersion;
    std::string FirmwareMinHardware;
    // The code file the user loaded by hand (the Reload button) in this run, ""
    // before: the firmware of a check when the firmware server cannot be reached.
    std::filesystem::path HandLoadedCodeFile;
    // The code file the current firmware was read from (UTF-8), for the update history.
    std::string FirmwareCodeFile;
    // The decoded code image of the current firmware: in the store, or for a
    // code file used for one run only, in RunImageFolder ("" until a file is read).
    std::filesystem::path FirmwareImage;
    // A folder of its own in the system's temporary folder for those images,
    // made at the first such file ("" before).
    std::filesystem::path RunImageFolder;
    // Flash.McuType is also written by the code file reader, under this lock.

    // --- firmware update ---
    std::atomic<bool> FirmwareFetched{false};
    std::atomic<uint8_t> FlashResult{0};
    // Model type of the firmware read last (1 MIRAX, 2 ZET, 3 KOVAN, 0 other).
    std::atomic<uint8_t> FirmwareModelType{0};
    BootState Boot;  // the programming run

    // --- configuration, loaded at start-up before any worker thread runs ---
    TextTable Texts;
    std::vector<std::string> ModelTable;
    FlashSettings Flash;
    FirmwarePlaces Firmware;   // set by the composition root before any window is made
    WebAccess* web = nullptr;  // the network; without it every download run fails as offline
    // The user's switch: a connected device is asked for its information (for
    // the calibration badge). From settings.ini; the settings window changes it.
    std::atomic<bool> AskInfoOnConnect{true};
    // The user's switch for fleet mode: every breathalyser is downloaded when
    // it is connected. From settings.ini; the settings window changes it.
    std::atomic<bool> FleetMode{false};
    std::filesystem::path SettingsFile;  // the settings.ini read at start-up; empty before
    // Languages: the system's language code ("de"), set by the program's start
    // before the windows are made; the folder whose settings/ holds the language
    // files, and the code of the file loaded ("en" for languages.ini), both set
    // at start-up.
    std::string SystemLanguage;
    std::filesystem::path ProgramFolder;
    std::string LanguageCode;

    // Copies of the guarded values, for readers on other threads.
    TAlcoholInformation InfoSnapshot() const {
        std::lock_guard lock(InfoLock);
        return DeviceInfo;
    }
};

// Start-up reset of the port state: Connected 0, PortBaudRate 115200, both ring
// positions 0, RxRing[0..1024] and TxPayload[0..512] zeroed. Applied at once:
// it runs before any port is open, so nothing stores into the ring meanwhile.
void ResetPortState(SharedState& s);

// Counter of search passes without an accepted bootloader reply.
int32_t StepBootTicks(SharedState& s, bool advance);
int32_t ReadBootTicks(const SharedState& s);
