// Reads a scan-result file in one pass without building its element tree, holding only a window
// of the file at a time, so that a result of 100,000 files costs what its index costs. It answers
// exactly what XmlConfigDocument's path lookups would: the first top-level Scanresult element,
// the first element of each numbered name, the first non-empty text of each key, texts taken as
// UTF-8 or else Latin-1; and it refuses what the document refuses to load (not well-formed).
// One thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

class ScanResultReader {
  public:
    // Whether a file element of this folder and name is to be kept.
    using Wanted = std::function<bool(std::string_view folder, std::string_view file)>;

    // Fill out in document order (out.Finish makes the lookups). False when the file cannot be
    // read or is not well-formed; out is then left empty.
    // wanted: the complete file elements it refuses are left out as they are read; FindTime and
    // Contains of a wanted file answer as over the whole result. None: every one is kept.
    static bool ReadFile(const std::string& path, ScanResultIndex& out,
                         const Wanted* wanted = nullptr);
    static bool ReadText(std::string_view text, ScanResultIndex& out);

  private:
    template <class Source>
    static bool Read(Source& in, ScanResultIndex& out, const Wanted* wanted);
};

}  // namespace quillbox::client
