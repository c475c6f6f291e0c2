#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/SafeFileWrite.h"

struct SharedState;

// The 20 lines written to a missing settings.ini.
const std::vector<std::string>& DefaultSettingsLines();

// Reads dataFolder/settings.ini (writing the defaults first when it is missing,
// creating the folder) and sets the flash switches and McuType from the eight
// lines after [FLASHSUG]. Sets DebugMode off. Returns true.
bool LoadSettings(SharedState& s, const std::filesystem::path& dataFolder);

// The user's switch for the device-information request after a connect: the
// first line below the header "[Connect]" of settings.ini. LoadSettings sets
// SharedState::AskInfoOnConnect from it: on unless the line's text after its
// first "=" is exactly "false"; a file without the section leaves it on.
inline constexpr const char* kConnectSection = "[Connect]";
inline constexpr const char* kAskInfoKey = "AskDeviceInformation";

// Writes the switch into settingsFile, keeping every other line as it was: the
// line below "[Connect]" is replaced, or the section is added (before a closing
// "[END]" line). A missing file is written with the default lines first; a file
// that exists but cannot be read is not written over (its lines may hold the
// user's choices). The failure says why in words.
FileWriteResult SaveAskInfoOnConnect(const std::filesystem::path& settingsFile, bool ask);

// The user's switch for fleet mode (every breathalyser downloaded when it is
// connected): the first line below "[FleetMode]" of settings.ini. LoadSettings
// sets SharedState::FleetMode from it: on only when the line's text after its
// first "=" is exactly "true"; a file without the section leaves it off.
inline constexpr const char* kFleetModeSection = "[FleetMode]";
inline constexpr const char* kFleetModeKey = "DownloadEveryDevice";

// Writes the fleet-mode switch into settingsFile as SaveAskInfoOnConnect does.
FileWriteResult SaveFleetMode(const std::filesystem::path& settingsFile, bool on);

// The same for any one-line section: the line below section is replaced, or
// the section is added with it.
FileWriteResult SaveSettingsLine(const std::filesystem::path& settingsFile,
                                 const std::string& section, const std::string& line);

// The shared archive server's address (a PostgreSQL URL or key=value string,
// never with a password): the line "Address=..." below "[ArchiveServer]" of
// settings.ini; "" when there is none (or the file cannot be read).
inline constexpr const char* kArchiveServerSection = "[ArchiveServer]";
inline constexpr const char* kArchiveServerKey = "Address";
std::string ArchiveServerSetting(const std::filesystem::path& settingsFile);
FileWriteResult SaveArchiveServerSetting(const std::filesystem::path& settingsFile,
                                         const std::string& address);

// Where this PC stands (a depot, a town), as the archive server names the
// downloads it sends: the line "Site=..." below "[ArchiveSite]"; "" when none
// is set (the PC's own name is used then).
inline constexpr const char* kArchiveSiteSection = "[ArchiveSite]";
inline constexpr const char* kArchiveSiteKey = "Site";
std::string ArchiveSiteSetting(const std::filesystem::path& settingsFile);
FileWriteResult SaveArchiveSiteSetting(const std::filesystem::path& settingsFile,
                                       const std::string& site);
