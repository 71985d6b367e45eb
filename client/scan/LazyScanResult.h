// A scan result read from its file only when first asked for: the synchronisation needs the
// results of the cycle before only for files that one side lacks, which a cycle without changes
// never meets. One thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/scan/ScanResultIndex.h"
#include "protocol/NameRule.h"

namespace quillbox::client {

class LazyScanResult {
  public:
    LazyScanResult(std::string path, ScanResultIndex::Lookups lookups)
        : path_(std::move(path)), lookups_(lookups) {}
    // A result that is already there, or none (null: it could not be read).
    explicit LazyScanResult(const ScanResultIndex* given) : given_(given), asked_(true) {}
    LazyScanResult(const LazyScanResult&) = delete;
    LazyScanResult& operator=(const LazyScanResult&) = delete;

    // Null when the file cannot be read.
    const ScanResultIndex* Get();
    // What is read from now on holds only the names that travel under names (StoredNames.h).
    void NarrowTo(protocol::NameRule names) { narrowTo_ = names; }
    // What is read from now on holds, of its complete file elements, only the wanted ones: the
    // files that will be looked up (FindTime and Contains answer for them as over the whole).
    void Want(std::function<bool(std::string_view folder, std::string_view file)> wanted) {
        wanted_ = std::move(wanted);
    }
    // Frees what was read; a later Get reads again.
    void Release();
    // Whether Get was called since the last Release (or a result was given).
    bool Asked() const { return asked_; }

  private:
    std::string path_;
    ScanResultIndex::Lookups lookups_ = ScanResultIndex::Lookups::Both;
    std::optional<ScanResultIndex> read_;
    const ScanResultIndex* given_ = nullptr;
    std::optional<protocol::NameRule> narrowTo_;
    std::function<bool(std::string_view, std::string_view)> wanted_;
    bool asked_ = false;
};

}  // namespace quillbox::client
