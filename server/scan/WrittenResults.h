// What the project thread remembers of the scan results it wrote last, so that an update writes
// only the results whose view changed, from the unchanged elements of the file before: the
// listing's folders with a digest of what each one's element shows (to any user), and per user
// and rendering where each element lies in the file. Project thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/File.h"
#include "server/scan/ScanPublication.h"

namespace quillbox::server {

// One rendering of one user's result, as it was written.
struct WrittenResult {
    bool known = false;  // false: nothing is known of the file, it is written whole
    // The file as it was put in place, so that one replaced since is never taken apart.
    platform::FileId id;
    std::int64_t length = -1;
    platform::FileTime lastWrite = 0;
    std::uint64_t prefixLength = 0;
    // Per folder of the listing: the length of its element's body, or
    // ScanResultWriter::kNotShown.
    std::vector<std::uint32_t> bodyLengths;
};

struct WrittenResults {
    static constexpr std::size_t kRenderings = 2;  // the old wire's, then the UTF-8 names'

    std::vector<std::string> folders;    // the listing's folder names, in listing order
    std::vector<std::uint64_t> digests;  // per folder (FolderDigests)
    ScanTotals totals;
    std::vector<std::string> users;      // the user names, in user order
    std::vector<WrittenResult> results;  // user * kRenderings + rendering

    WrittenResult& Result(std::size_t user, std::size_t rendering) {
        return results[user * kRenderings + rendering];
    }
};

}  // namespace quillbox::server
