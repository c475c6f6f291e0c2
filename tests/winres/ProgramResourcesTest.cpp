// The Windows resources both programs are built with (icon, version
// information and application manifest, from packaging/windows/), linked into
// this test program as into the programs: what Explorer and the system read
// from them, and what the manifest changes for the running program.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ProgramVersion.h"
#include "core/WindowsApi.h"

namespace {

// A text of the version information's U.S. English, Unicode block.
std::string VersionText(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return {};
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path, 0, size, info.data())) return {};
    const std::wstring key =
        L"\\StringFileInfo\\040904B0\\" + std::wstring(name.begin(), name.end());
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0)
        return {};
    const std::wstring text(value, length - 1);
    return std::string(text.begin(), text.end());  // ASCII texts only
}

// The embedded manifest (resource 1 of type RT_MANIFEST, 24).
std::string Manifest() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (loaded == nullptr) return {};
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(nullptr, found));
}

TEST(ProgramResources, TheVersionInformationNamesTheProgramsVersion) {
    EXPECT_EQ(VersionText("FileVersion"), kProgramVersion);
    EXPECT_EQ(VersionText("ProductVersion"), kProgramVersion);
    EXPECT_EQ(VersionText("ProductName"), "Brevalon Data Manager");
    EXPECT_EQ(VersionText("OriginalFilename"), "brevalon-data-manager.exe");
}

TEST(ProgramResources, TheManifestRunsTheProgramAsTheUserWhoStartsIt) {
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
    EXPECT_NE(manifest.find("<longPathAware"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

TEST(ProgramResources, TheManifestMakesUtf8TheActiveCodePage) {
    // 65001 is CP_UTF8; without the manifest a Western system says 1252.
    EXPECT_EQ(GetACP(), 65001u);
}

TEST(ProgramResources, TheIconComesInEverySizeFrom16To256Pixels) {
    // The icon group: a header of three 16-bit words, then 14 bytes an icon,
    // whose first byte is the width (0 for 256).
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const auto* group =
        static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(group, nullptr);
    const int count = group[4] | (group[5] << 8);
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        const int width = group[6 + 14 * i];
        widths.push_back(width == 0 ? 256 : width);
    }
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        EXPECT_NE(std::find(widths.begin(), widths.end(), size), widths.end()) << size;
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
}

}  // namespace
