// What a user's previous scan result listed in and below some folders: the entries a scan keeps
// for a folder it cannot list, so that a failure to read never looks like a deletion to the
// clients. Pure apart from reading the one file; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quillbox::server {

struct PreviousFile {
    std::string name;
    platform::FileTime lastWrite = 0;
};

struct PreviousFolder {
    std::string name;  // relative to the root, as in the result
    bool invisible = false;
    bool writable = false;  // the Write of its first file
    std::vector<PreviousFile> files;
};

// The folder elements of the result at resultPath whose Foldername is one of folders or lies
// below one of them, in the order of the result. Empty when the file cannot be read. Reading
// ends where the clients' reading ends: at the first empty Foldername, and within a folder at
// the first file element without a name or time.
std::vector<PreviousFolder> PreviousEntriesBelow(const std::string& resultPath,
                                                 const std::vector<std::string>& folders);

}  // namespace quillbox::server
