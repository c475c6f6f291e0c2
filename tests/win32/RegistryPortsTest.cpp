// The serial port list from Windows' registry, tried against a real registry
// (Wine's, in CI): the test writes the values of SERIALCOMM itself and puts the
// key back as it found it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/WindowsApi.h"
#include "platform/RegistryPorts.h"

namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct Value {
    std::wstring name;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

std::vector<BYTE> Text(const std::wstring& text, bool withTerminator = true) {
    const size_t chars = text.size() + (withTerminator ? 1 : 0);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + chars * sizeof(wchar_t));
}

// The SERIALCOMM key for one test: its values are set aside at the start and
// put back at the end, whatever the test did to the key.
class SerialCommKey : public ::testing::Test {
  protected:
    void SetUp() override {
        HKEY key = Open();
        ASSERT_NE(key, nullptr);
        saved_ = ReadAll(key);
        for (const Value& v : saved_) RegDeleteValueW(key, v.name.c_str());
        RegCloseKey(key);
    }

    void TearDown() override {
        HKEY key = Open();
        ASSERT_NE(key, nullptr);
        for (const Value& v : ReadAll(key)) RegDeleteValueW(key, v.name.c_str());
        for (const Value& v : saved_) Put(key, v);
        RegCloseKey(key);
    }

    // Creates the key when it is missing. HARDWARE is volatile, so its
    // subkeys must be too.
    static HKEY Open() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return nullptr;
        return key;
    }

    static void Put(HKEY key, const Value& v) {
        ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                 static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS);
    }

    // Writes the values in the order given.
    static void PutAll(const std::vector<Value>& values) {
        HKEY key = Open();
        ASSERT_NE(key, nullptr);
        for (const Value& v : values) Put(key, v);
        RegCloseKey(key);
    }

    static std::vector<Value> ReadAll(HKEY key) {
        std::vector<Value> values;
        for (DWORD index = 0;; ++index) {
            std::wstring name(32768, L'\0');
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD type = 0;
            DWORD size = 0;
            if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr,
                              &size) != ERROR_SUCCESS)
                break;
            name.resize(nameLength);
            Value v{name, type, std::vector<BYTE>(size)};
            DWORD got = size;
            if (RegQueryValueExW(key, name.c_str(), nullptr, &type, v.data.data(), &got) ==
                ERROR_SUCCESS) {
                v.data.resize(got);
                values.push_back(v);
            }
        }
        return values;
    }

  private:
    std::vector<Value> saved_;
};

TEST_F(SerialCommKey, PortsComeBackInTheRegistrysOrderNotSortedByTheirNames) {
    // Written in the order of their value names, which both Windows and Wine
    // list them in; the port names themselves are in no order.
    PutAll({{L"\\Device\\Serial0", REG_SZ, Text(L"COM7")},
            {L"\\Device\\Serial1", REG_SZ, Text(L"COM10")},
            {L"\\Device\\Serial2", REG_SZ, Text(L"COM2")},
            {L"\\Device\\VCP0", REG_SZ, Text(L"COM3")}});
    EXPECT_EQ(RegistryComPortList(), (std::vector<std::string>{"COM7", "COM10", "COM2", "COM3"}));
}

TEST_F(SerialCommKey, OnlyTextValuesArePortsAndTheirTextIsTakenAsStored) {
    const DWORD number = 1;
    const auto* numberBytes = reinterpret_cast<const BYTE*>(&number);
    PutAll({{L"\\Device\\A_Number", REG_DWORD, std::vector<BYTE>(numberBytes, numberBytes + 4)},
            {L"\\Device\\B_Unterminated", REG_SZ, Text(L"COM5", false)},
            {L"\\Device\\C_Expandable", REG_EXPAND_SZ, Text(L"%PORT%")},
            {L"\\Device\\D_Empty", REG_SZ, Text(L"")},
            {L"\\Device\\E_Unicode", REG_SZ, Text(L"COM\u00e9\u0416")}});
    EXPECT_EQ(RegistryComPortList(), (std::vector<std::string>{"COM5", "", "COM\xC3\xA9\xD0\x96"}));
}

TEST_F(SerialCommKey, LongNamesAndTextsAreReadWhole) {
    const std::wstring longName = L"\\Device\\Serial5" + std::wstring(500, L'N');
    const std::wstring longText = L"COM" + std::wstring(700, L'9');
    PutAll({{L"\\Device\\Serial0", REG_SZ, Text(L"COM1")},
            {longName, REG_SZ, Text(longText)},
            {L"\\Device\\Serial9", REG_SZ, Text(L"COM4")}});
    const std::vector<std::string> ports = RegistryComPortList();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], "COM1");
    EXPECT_EQ(ports[1], "COM" + std::string(700, '9'));
    EXPECT_EQ(ports[2], "COM4");
}

TEST_F(SerialCommKey, AMachineWithoutSerialPortsHasAnEmptyList) {
    EXPECT_TRUE(RegistryComPortList().empty());

    // Without the key at all (no serial port driver has ever run).
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSerialComm), ERROR_SUCCESS);
    EXPECT_TRUE(RegistryComPortList().empty());
}

}  // namespace
