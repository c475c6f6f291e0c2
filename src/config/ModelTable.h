#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/TextLines.h"

// The model table: the lines of settings/model.ini, which give the code area of
// each MCU device type. What makes a model is in config/Models.h.

// Loads programFolder/settings/model.ini into table (emptied first). False when
// the file does not exist or cannot be read (a folder, a read error); why is
// then put into *failure when given.
bool LoadModelTable(std::vector<std::string>& table, const std::filesystem::path& programFolder,
                    TextReadFailure* failure = nullptr);
