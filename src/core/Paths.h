#pragma once
#include <filesystem>
#include <optional>

// The per-user data folder (settings.ini and the firmware store): LOCALAPPDATA
// followed by BrevRec when that variable is set and not empty, otherwise
// platformDefault (the caller passes the system's per-user data location, for
// instance ~/.local/share/BrevRec).
std::filesystem::path DataFolderFrom(const char* localAppData,
                                     const std::filesystem::path& platformDefault);
std::filesystem::path DataFolderFrom(const std::optional<std::filesystem::path>& localAppData,
                                     const std::filesystem::path& platformDefault);

// The value of LOCALAPPDATA as a path, without loss: on Windows it is read as
// UTF-16, so a user name outside the ANSI code page survives. Nothing when it
// is unset.
std::optional<std::filesystem::path> LocalAppDataVariable();

// Where an installed copy keeps the program folder below its prefix (the
// executables lie in prefix/bin).
inline constexpr const char* kInstalledProgramFolder = "share/brevalon-data-manager";

// The program folder, which holds settings/ with the installed data files: the
// executable's own folder when settings/ lies beside it (a build folder, a
// Windows installation), otherwise ../share/brevalon-data-manager from it when
// that holds settings/ (an installed package, under whatever prefix it was
// unpacked). When neither holds settings/, the executable's folder, so that the
// missing files are reported there.
std::filesystem::path ProgramFolderFor(const std::filesystem::path& executableFolder);
