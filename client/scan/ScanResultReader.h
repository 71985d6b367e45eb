// Reads a scan-result file in one pass without building its element tree, so that a result of
// 100,000 files costs a few megabytes instead of a full document. It answers exactly what
// XmlConfigDocument's path lookups would: the first top-level Scanresult element, the first
// element of each numbered name, the first non-empty text of each key, texts taken as UTF-8 or
// else Latin-1; and it refuses what the document refuses to load (not well-formed). One thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

class ScanResultReader {
  public:
    // False when the file cannot be read or is not well-formed; out is then left empty.
    static bool ReadFile(const std::string& path, std::vector<ScanFolder>& folders,
                         std::vector<ScanFile>& files);
    static bool ReadText(std::string_view text, std::vector<ScanFolder>& folders,
                         std::vector<ScanFile>& files);
};

}  // namespace quillbox::client
