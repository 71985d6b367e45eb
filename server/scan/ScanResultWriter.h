// Writes one user's scan-result file from a ScanListing by streaming, so that no user's result
// is ever held as a whole tree; the bytes are those of the same document saved whole. The file
// replaces its target only on Commit. Rendered for the old wire, it holds only what that wire
// carries, numbered without gaps, exactly as a walk that left the rest out would have written it.
// One thread at a time (the project thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/NameRule.h"
#include "server/scan/ScanListing.h"
#include "xmlconfig/XmlStreamWriter.h"

namespace quillbox::server {

constexpr const char* kScanResultRoot = "Scanresult";

class ScanResultWriter {
  public:
    // Writes everything under a temporary name beside path; false when anything failed.
    // totalSize: of the files the rendering holds; names: which of the listing's entries it
    // holds (all, or those the old wire carries).
    bool Write(const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
               const std::string& path, protocol::NameRule names = protocol::NameRule::Utf8);
    // Puts the written file in place of path; false (path untouched) after any failure.
    bool Commit();

  private:
    XmlStreamWriter writer_;
};

}  // namespace quillbox::server
