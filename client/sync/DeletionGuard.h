// The deletion guard of a cycle: MaxDeletionsPerCycle read from its text (a number of files, or
// a percentage of a side's files such as "10%"; empty: no limit) and held against the deletions
// a plan holds on either side, before any step of the plan runs. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/sync/SyncDecision.h"

namespace quillbox::client {

struct DeletionCounts {
    std::size_t onServer = 0;  // files the plan deletes on the server
    std::size_t here = 0;      // local files the plan deletes
};

DeletionCounts CountDeletions(const SyncPlan& plan);

// The files of a scan result that count for a percentage (complete file elements).
std::size_t CountFiles(const ScanResultIndex& result);

class DeletionLimit {
  public:
    // A text that is neither empty, nor digits, nor digits followed by "%" allows no deletion
    // at all: the guard was asked for, so a typing error must not leave it open.
    explicit DeletionLimit(std::string_view setting);

    // Digits, or digits followed by "%"; the check of the configuration uses the same rule.
    static bool Readable(std::string_view setting);

    bool Active() const { return kind_ != Kind::None; }
    // The most files a side holding `files` files may lose in one cycle.
    std::uint64_t For(std::size_t files) const;

    // Nothing when the planned deletions stay within the limit on both sides; otherwise why the
    // plan is refused: how many deletions, and what the limit allows.
    std::optional<std::string> Refusal(DeletionCounts planned, std::size_t serverFiles,
                                       std::size_t localFiles) const;
    // How to have a refused plan carried out.
    static const char* HowToAllow();

  private:
    enum class Kind { None, Count, Percent, Unreadable };
    std::string Allowed(std::size_t serverFiles, std::size_t localFiles) const;

    Kind kind_ = Kind::None;
    std::uint64_t value_ = 0;  // files, or percent
    std::string text_;
};

}  // namespace quillbox::client
