#pragma once
// Texts about the files the program reads and writes, and about replies it
// cannot use, as (section, offset, fallback) lookups in the language file. Each
// "%s" is filled in order. The language file's own problems are told with the
// fallbacks, since the file itself could not be read.

#include <initializer_list>
#include <string>

#include "core/TextTable.h"

// Shown while the language file itself is missing, so they cannot come from it.
inline constexpr const char* kLanguageFileMissing = "The language file is missing!";
inline constexpr const char* kModelFileMissing = "The MCU configuration file is missing!";

// A file of the program's own that was not written (name, reason).
inline constexpr TextRef kOwnFileNotWritten{"[Files]", 0, "The file %s was not written: %s."};
// An installed file that is there but cannot be used (name, reason).
inline constexpr TextRef kLanguageFileUnusable{"[Files]", 1,
                                               "The language file %s cannot be used (%s)."};
inline constexpr TextRef kModelFileUnusable{"[Files]", 2,
                                            "The MCU configuration file %s cannot be used (%s)."};
// The device-information reply was too short to hold the information.
inline constexpr TextRef kDeviceInfoIncomplete{
    "[Files]", 3,
    "The breathalyser's device information reply was incomplete; its information is unknown."};

inline constexpr TextRef kFileTexts[] = {
    kOwnFileNotWritten,
    kLanguageFileUnusable,
    kModelFileUnusable,
    kDeviceInfoIncomplete,
};

// The text of ref with its "%s" filled in order by values.
inline std::string FileText(const TextTable& texts, const TextRef& ref,
                            std::initializer_list<std::string> values) {
    return FillFormat(Text(texts, ref), values);
}
