// What a device in its bootloader answers during a programming run: the receive
// machine and every reply it completes, which sends the next request at once.
//
// Input: one byte of step switches (bit 0 erase user information, 1 erase main
// flash, 2 verify blank, 3 write code, 4 verify code, 5 read code, 6 automatic
// reset), then the bytes the device sends, fed one at a time as the dispatcher
// thread does. The run programs a small image of three frames with an address
// line in it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "bench/BenchPorts.h"
#include "core/SharedState.h"
#include "firmware/BootProtocol.h"

namespace {

const std::filesystem::path& ImageStore() {
    static const std::filesystem::path store = [] {
        std::string image;
        for (int line = 0; line < 30; ++line) {
            if (line == 20) image += "@08010000\r\n";
            for (int k = 0; k < 16; ++k) {
                static const char* digits = "0123456789abcdef";
                const int v = (line * 16 + k) & 0xFF;
                image += digits[v >> 4];
                image += digits[v & 15];
                image += ' ';
            }
            image += "\r\n";
        }
        image += "q\r\n";
        const auto path =
            Scratch().Write("RAZEncryptioninformation_KOVAN",
                            reinterpret_cast<const uint8_t*>(image.data()), image.size());
        return path.parent_path();
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];

    NullUi ui;
    NullComm comm;
    SharedState s(ui, comm);
    s.ModelTable = {"[STM32]",
                    "DeviceType1=STM32410",
                    "StartAddress1=08003000",
                    "EndAddress1=0801FFFF",
                    "DeviceType2=STM32ZERO",
                    "StartAddress2=00000000",
                    "EndAddress2=00000000"};
    s.Flash.EraseUserInformation = (switches & 1) != 0;
    s.Flash.EraseMain = (switches & 2) != 0;
    s.Flash.VerifyBlank = (switches & 4) != 0;
    s.Flash.WriteCode = (switches & 8) != 0;
    s.Flash.VerifyCode = (switches & 16) != 0;
    s.Flash.ReadCode = (switches & 32) != 0;
    s.Flash.AutomaticReset = (switches & 64) != 0;
    s.Flash.McuType = "STM32";
    s.DeviceInfo.Model = "KOVAN";
    s.FirmwareModel = "Q7303";
    s.Connected.store(1);
    s.LinkMode.store(10);

    StartFirmwareUpdate(s, FirmwareImages{ImageStore(), {}});
    for (size_t i = 1; i < size; ++i) BootReceiveByte(s, data[i]);

    // Whatever arrived, the run is in the bootloader or reset out of it, and the
    // bar stays within its scale.
    const uint8_t mode = s.LinkMode.load();
    FUZZ_CHECK(mode == 10 || mode == 11);
    {
        std::lock_guard lock(s.Boot.Lock);
        FUZZ_CHECK(s.Boot.BootRxLength <= 255);
        FUZZ_CHECK(s.Boot.FlashSpan > 0);
    }
    return 0;
}
