// The registry's list of serial ports. Only Windows has it; elsewhere this file
// holds nothing.
#ifdef _WIN32

#include "platform/RegistryPorts.h"

#include <algorithm>

#include "core/WindowsApi.h"

namespace {

// How often one value is asked for again after it outgrew the buffers.
constexpr int kMaxRetries = 8;

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// Closes the key however the listing ends.
class OpenKey {
  public:
    explicit OpenKey(HKEY key) : key_(key) {}
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() { RegCloseKey(key_); }

  private:
    HKEY key_;
};

}  // namespace

std::vector<std::string> RegistryComPortList() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    // Read access is all the list needs; the program need not run as
    // administrator for it.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    const OpenKey closer(key);

    // Room for the longest name and data the key holds, asked for once; a value
    // that grows in the meantime is asked for again with a larger buffer.
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return ports;
    std::wstring name(longestName + 1, L'\0');
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 1);

    int retries = 0;
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA && ++retries <= kMaxRetries) {
            name.resize(name.size() * 2);
            data.resize(std::max<size_t>(data.size() * 2, dataSize / sizeof(wchar_t) + 1));
            continue;  // the same value again
        }
        ++index;
        retries = 0;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        // The stored text need not end with a terminating zero, or may carry more.
        size_t length = dataSize / sizeof(wchar_t);
        while (length > 0 && data[length - 1] == L'\0') --length;
        ports.push_back(Utf8(data.data(), static_cast<int>(length)));
    }
    return ports;
}

#endif
