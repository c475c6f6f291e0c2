#include "core/Paths.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

fs::path DataFolderFrom(const char* localAppData, const fs::path& platformDefault) {
    if (localAppData == nullptr) return DataFolderFrom(std::optional<fs::path>(), platformDefault);
    return DataFolderFrom(std::optional<fs::path>(fs::path(localAppData)), platformDefault);
}

fs::path DataFolderFrom(const std::optional<fs::path>& localAppData,
                        const fs::path& platformDefault) {
    // Earlier versions took an unset LOCALAPPDATA as empty and so wrote to
    // "\BrevRec\" at the root of the current drive. Off Windows the variable is
    // normally unset and that root is not the user's to write, so the system's
    // per-user data location is used instead.
    if (!localAppData || localAppData->empty()) return platformDefault;
    return *localAppData / "BrevRec";
}

std::optional<fs::path> LocalAppDataVariable() {
#ifdef _WIN32
    // getenv would give the value in the ANSI code page, which may not hold
    // every letter of the user's name.
    const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
#else
    const char* value = std::getenv("LOCALAPPDATA");
#endif
    if (value == nullptr) return std::nullopt;
    return fs::path(value);
}

fs::path ProgramFolderFor(const fs::path& executableFolder) {
    std::error_code error;
    if (fs::is_directory(executableFolder / "settings", error)) return executableFolder;
    const fs::path installed =
        (executableFolder / ".." / kInstalledProgramFolder).lexically_normal();
    if (fs::is_directory(installed / "settings", error)) return installed;
    return executableFolder;
}
