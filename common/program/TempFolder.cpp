#include "common/program/TempFolder.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

bool PrepareTempFolder(const std::string& folder) {
    if (!platform::fs::MakePrivateFolder(folder)) {
        return false;
    }
    // Only files directly inside: the programs make no folders there, and a folder someone put
    // there is none of ours to remove.
    if (const auto entries = platform::fs::ListFolder(folder)) {
        for (const platform::fs::DirEntry& entry : *entries) {
            if (!entry.isFolder) {
                platform::fs::Delete(platform::JoinPath(folder, entry.name));
            }
        }
    }
    return true;
}

}  // namespace quillbox
