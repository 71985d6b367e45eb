#include "server/model/ScanResultFiles.h"

#include "protocol/wire/TransferNames.h"

namespace quillbox::server {

std::string ScanResultPath(const ServerPaths& folders, std::string_view project,
                           std::string_view user) {
    return WorkingPath(folders.config, "Scanresult_" + protocol::FileNameSafe(project) + "_" +
                                           protocol::FileNameSafe(user) + ".xml");
}

std::string Utf8ScanResultFolder(const ServerPaths& folders) {
    return WorkingPath(folders.config, "Utf8");
}

std::string Utf8ScanResultPath(const ServerPaths& folders, std::string_view project,
                               std::string_view user) {
    return WorkingPath(Utf8ScanResultFolder(folders), "Scanresult_" +
                                                          protocol::FileNameSafe(project) + "_" +
                                                          protocol::FileNameSafe(user) + ".xml");
}

std::string ScanResultOldPath(const ServerPaths& folders, std::string_view project,
                              std::string_view user) {
    return ScanResultPath(folders, project, user) + ".old";
}

std::string ConnectionArchivePath(const ServerPaths& folders, std::string_view project,
                                  std::string_view user, int slot) {
    return WorkingPath(folders.temp, protocol::FileNameSafe(project) + "_" +
                                         protocol::FileNameSafe(user) + "_" + std::to_string(slot) +
                                         ".zip");
}

}  // namespace quillbox::server
