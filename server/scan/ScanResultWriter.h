// Writes one user's scan-result file from a ScanListing by streaming, so that no user's result
// is ever held as a whole tree; the bytes are those of the same document saved whole. The file
// replaces its target only on Commit. One thread at a time (the project thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/scan/ScanListing.h"
#include "xmlconfig/XmlStreamWriter.h"

namespace quillbox::server {

constexpr const char* kScanResultRoot = "Scanresult";

class ScanResultWriter {
  public:
    // Writes everything under a temporary name beside path; false when anything failed.
    bool Write(const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
               const std::string& path);
    // Puts the written file in place of path; false (path untouched) after any failure.
    bool Commit();

  private:
    XmlStreamWriter writer_;
};

}  // namespace quillbox::server
