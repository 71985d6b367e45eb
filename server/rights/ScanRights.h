// The rights scan: gives every folder of a project's tree a rights file by copying its parent's
// where it is missing, and refreshes a deeper folder's file when its parent's rights file is
// newer (the copy keeps its source's time, so it is no change by itself). Runs on the project
// thread, under the project's rights lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace quillbox::server {

class ProjectScanner;

// The walk's rule for what counts as a folder: the low 32 bits of the listed size are 0 (real
// folders, and files whose length is 0 or a multiple of 4 GiB, which are therefore never listed).
inline bool WalkedAsFolder(const platform::fs::DirEntry& entry) {
    return static_cast<std::uint32_t>(entry.size) == 0;
}

void ScanRights(ProjectScanner& scanner);

// The same for one subfolder (childName inside the folder at parentPath) and everything below
// it: for a folder that came, or whose rights file or its parent's changed.
void ScanRightsBelow(ProjectScanner& scanner, const std::string& parentPath,
                     const std::string& childName);

}  // namespace quillbox::server
