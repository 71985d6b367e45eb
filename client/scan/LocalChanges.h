// What the synchronisation's steps changed about the local tree, so that the local result of the
// cycle can be written from the scan and these changes instead of walking the tree again. Filled
// by the executor, read when the result is written; one thread. Holds views into the indexes of
// the cycle, which must outlive it. A cycle that downloads every file records one change per
// file, so a change costs a few dozen bytes: its folder is kept once per folder, and the lookup
// is a flat table of positions.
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
    enum class Kind : std::uint8_t {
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
    // The files that came to be (the last change of each that is Added), folder by folder.
    struct AddedFolder {
        std::string_view folder;
        std::size_t first = 0;  // into AddedFiles::changes
        std::size_t count = 0;
    };
    struct AddedFiles {
        std::vector<AddedFolder> folders;    // in the order of their first such file
        std::vector<std::uint32_t> changes;  // positions for At, in the order recorded
    };

    // Room for this many changes at once (at most one per step of a plan), so that a cycle that
    // downloads every file does not copy them over while they grow.
    void Reserve(std::size_t changes);
    void Record(std::string_view folder, std::string_view file, Kind kind, std::uint64_t time = 0);

    // The change of a file the scan listed (Time or Removed), if any.
    std::optional<Change> Of(std::string_view folder, std::string_view file) const;
    // Every Added change that is the last change of its file, in the order recorded.
    std::vector<Change> Added() const;
    AddedFiles AddedByFolder() const;
    Change At(std::uint32_t position) const;
    bool Empty() const { return entries_.empty(); }

  private:
    struct Entry {
        const char* file = nullptr;
        std::uint32_t fileLength = 0;
        std::uint32_t folder = 0;  // into folders_
        std::uint64_t time = 0;
        Kind kind = Kind::Time;
    };
    static std::size_t Hash(std::string_view folder, std::string_view file);
    std::uint32_t FolderId(std::string_view folder);
    std::string_view FileOf(const Entry& e) const { return {e.file, e.fileLength}; }
    // The slot of the table that holds the file's last change, or the free slot where it goes.
    std::size_t Slot(std::string_view folder, std::string_view file) const;
    std::optional<std::uint32_t> Last(std::string_view folder, std::string_view file) const;
    bool IsLastAdded(std::uint32_t position) const;
    void Grow();

    std::vector<Entry> entries_;
    std::vector<std::string_view> folders_;  // every folder once, in the order first recorded
    std::unordered_map<std::string_view, std::uint32_t> folderIds_;
    std::vector<std::uint32_t> slots_;  // open addressing: position + 1 of a file's last change
    std::size_t files_ = 0;             // distinct files in slots_
};

}  // namespace quillbox::client
