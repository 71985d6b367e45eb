#include "server/model/ServerPaths.h"

#include "protocol/wire/TransferNames.h"

namespace quillbox::server {

std::string ServerPaths::StandardProjectRoot(int n) const {
    return WorkingPath(rootfolder, "Project" + std::to_string(n));
}

std::string ServerPaths::ProjectVersions(std::string_view project) const {
    return WorkingPath(versions, protocol::FileNameSafe(project));
}

std::string ServerPaths::ConfigUploadArchive(int slot) const {
    return WorkingPath(temp, "XMLConfig_" + std::to_string(slot) + ".zip");
}

std::string ServerPaths::ConfigUploadUnpacked(int slot) const {
    return WorkingPath(temp, "transfer_" + std::to_string(slot) + ".dat");
}

}  // namespace quillbox::server
