// The folders of a program's working directory, written the way the programs format their paths
// (".\Config\%s"): the one place these names are spelt. Each program's path owner (ServerPaths,
// ClientFolders) builds its files from them with WorkingPath.
#pragma once

#include <string>
#include <string_view>

#include "platform/Path.h"

namespace quillbox {

inline constexpr const char* kConfigFolder = ".\\Config";
inline constexpr const char* kTempFolder = ".\\Temp";
inline constexpr const char* kLogsFolder = ".\\logs";
inline constexpr const char* kBackupFolder = ".\\Backup";
inline constexpr const char* kRootfolderFolder = ".\\Rootfolder";
inline constexpr const char* kVersionsFolder = ".\\Versions";

// folder + "\" + name, the one join of working paths.
inline std::string WorkingPath(std::string_view folder, std::string_view name) {
    return platform::JoinPath(folder, name);
}

}  // namespace quillbox
