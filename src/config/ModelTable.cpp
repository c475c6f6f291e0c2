/*
 * Reads settings/model.ini into the table. The table is emptied first, so a failed read leaves it
 * empty, and the read failure goes to *failure when one is given.
 */
#include "config/ModelTable.h"

#include "core/TextTable.h"

bool LoadModelTable(std::vector<std::string>& table, const std::filesystem::path& programFolder,
                    TextReadFailure* failure) {
    table.clear();
    TextFileLines file = ReadTextLines(programFolder / "settings" / "model.ini");
    if (failure != nullptr) *failure = file.Failure;
    if (!file.Ok()) return false;
    table = std::move(file.Lines);
    return true;
}
