// A digest per folder of a ScanListing of everything its element can show in any user's result
// (its name, its files and their times, every user's rights, what the old wire carries), so that
// two listings' folders with equal digests render the same bytes. Project thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quillbox::server {

class ScanListing;

std::vector<std::uint64_t> FolderDigests(const ScanListing& listing);

}  // namespace quillbox::server
