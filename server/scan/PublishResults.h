// The one place where a project's per-user scan results are written and put in place: every
// user's file from one listing, the one before kept as ".old", the changed flags set, and then
// the scanner's observer told which users' results changed. Project thread only.
#pragma once

#include <cstdint>

namespace quillbox::server {

class ProjectScanner;
class ScanListing;

void PublishResults(ProjectScanner& scanner, const ScanListing& listing, std::uint64_t totalSize,
                    bool fullWalk);

}  // namespace quillbox::server
