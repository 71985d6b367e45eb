// What the synchronisation's steps changed about the local tree, so that the local result of the
// cycle can be written from the scan and these changes instead of walking the tree again. Filled
// by the executor, read when the result is written; one thread. Holds views into the indexes of
// the cycle, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox::client {

class LocalChanges {
  public:
    enum class Kind {
        Time,     // the local file now has this time (downloaded over an existing one)
        Added,    // a file that the scan did not list is there now with this time
        Removed,  // the file is gone
    };
    struct Change {
        std::string_view folder;
        std::string_view file;
        Kind kind = Kind::Time;
        std::uint64_t time = 0;
    };

    void Record(std::string_view folder, std::string_view file, Kind kind, std::uint64_t time = 0);

    // The change of a file the scan listed (Time or Removed), if any.
    std::optional<Change> Of(std::string_view folder, std::string_view file) const;
    // Every Added change, in the order recorded.
    std::vector<Change> Added() const;
    bool Empty() const { return changes_.empty(); }

  private:
    struct Key {
        std::string_view folder, file;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    std::vector<Change> changes_;
    std::unordered_map<Key, std::size_t, KeyHash> byKey_;  // the last change of each file
};

}  // namespace quillbox::client
