#include "server/scan/ScanListing.h"

namespace quillbox::server {

void ScanListing::Reserve(std::size_t files, std::size_t nameBytes) {
    files_.reserve(files);
    names_.reserve(nameBytes);
}

void ScanListing::BeginFolder(std::string name, const std::vector<UserFolderRights>& rights,
                              bool oldWireName) {
    Folder folder;
    folder.name = std::move(name);
    folder.oldWireName = oldWireName;
    folder.firstFile = files_.size();
    folders_.push_back(std::move(folder));
    for (std::size_t u = 0; u < userCount_; ++u) {
        std::uint8_t bits = 0;
        if (u < rights.size()) {
            bits = static_cast<std::uint8_t>((rights[u].visible ? kVisible : 0) |
                                             (rights[u].writable ? kWritable : 0));
        }
        rights_.push_back(bits);
    }
}

void ScanListing::AddFile(std::string_view name, platform::FileTime lastWrite, bool oldWire) {
    if (folders_.empty() || name.size() >= (1u << 23)) {
        return;
    }
    File file;
    file.nameOffset = names_.size();
    file.nameLength = name.size();
    file.lastWrite = lastWrite;
    file.oldWire = oldWire ? 1 : 0;
    names_.append(name);
    files_.push_back(file);
    ++folders_.back().fileCount;
    if (oldWire) {
        ++folders_.back().oldWireFiles;
    }
}

UserFolderRights ScanListing::Rights(std::size_t folder, std::size_t user) const {
    const std::uint8_t bits = rights_[folder * userCount_ + user];
    return UserFolderRights{(bits & kVisible) != 0, (bits & kWritable) != 0};
}

}  // namespace quillbox::server
