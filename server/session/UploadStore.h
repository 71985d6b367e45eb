// The end of an upload: the received content becomes the project file. Nothing is ever partial
// under the file's real name: the content arrived under a temporary name beside the target (one
// the scan never lists and removes after a crash), gets the sent time and only then is renamed
// over the target, so the old file stays whole until the new one is. Any connection thread.
#pragma once

#include <string>

#include "common/zip/ContainerUnpacker.h"

#include "common/versions/VersionStore.h"
#include "platform/Clock.h"

namespace quillbox::server {

struct UploadToStore {
    ContainerUnpacker* received = nullptr;  // the content as it arrived, beside the target
    std::string folder;                     // the target's folder
    std::string target;                     // the project file
    std::string root;  // the project root, below which nothing is reached through a link
    platform::FileTime lastWrite = 0;
    VersionStore* versions = nullptr;  // keeps the file the upload replaces; none: not kept
    std::string relative;              // the target's "D\F" in the project
};

struct UploadStored {
    bool stored = false;
    std::string reason;  // why not, in words for the logbook
};

UploadStored StoreUpload(const UploadToStore& upload);
// The second half of StoreUpload, for content that is already complete under temporary with its
// time: keeps the replaced file when versions is given, then renames temporary over target
// (both below root, neither followed). temporary is gone afterwards either way.
UploadStored PlaceUpload(const std::string& root, const std::string& temporary,
                         const std::string& target, VersionStore* versions,
                         const std::string& relative);

}  // namespace quillbox::server
