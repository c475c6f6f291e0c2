#pragma once
inline constexpr int kArchiveServerSchemaVersion = 1;
