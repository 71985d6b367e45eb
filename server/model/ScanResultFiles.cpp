#include "server/model/ScanResultFiles.h"

namespace quillbox::server {

std::string SafeNamePart(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return safe;
}

std::string ScanResultPath(const ServerPaths& folders, std::string_view project,
                           std::string_view user) {
    return WorkingPath(folders.config,
                       "Scanresult_" + SafeNamePart(project) + "_" + SafeNamePart(user) + ".xml");
}

std::string ScanResultOldPath(const ServerPaths& folders, std::string_view project,
                              std::string_view user) {
    return ScanResultPath(folders, project, user) + ".old";
}

std::string ConnectionArchivePath(const ServerPaths& folders, std::string_view project,
                                  std::string_view user, int slot) {
    return WorkingPath(folders.temp, SafeNamePart(project) + "_" + SafeNamePart(user) + "_" +
                                         std::to_string(slot) + ".zip");
}

}  // namespace quillbox::server
