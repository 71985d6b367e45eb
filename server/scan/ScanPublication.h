// What the project thread tells an observer each time it has published a project's scan results
// (after a full walk or after an update of changed folders): the listing the results were written
// from and the users whose result changed. The observer runs on the project thread, right after
// the files are in place; it must be quick and must not keep the references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillbox::server {

class ScanListing;
struct ServerProject;

// The sizes of the files a listing holds: all of them, and those whose names the old wire
// carries (ScanListing::File::oldWire), as its results count them.
struct ScanTotals {
    std::uint64_t all = 0;
    std::uint64_t oldWire = 0;
};

struct ScanPublication {
    const ServerProject& project;
    const ScanListing& listing;             // valid only during the call
    std::uint64_t totalSize = 0;            // as written into every result in UTF-8 names
    std::uint64_t oldWireTotalSize = 0;     // as written into the old wire's results
    std::vector<std::size_t> changedUsers;  // either result changed; indices into project.users
    bool fullWalk = false;                  // false: an update of the changed folders only
};

using ScanPublishedObserver = std::function<void(const ScanPublication&)>;

}  // namespace quillbox::server
