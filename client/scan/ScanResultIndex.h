// A scan result held compactly: its folder and file elements in document order, read with the
// same stopping rules as the document walks, plus hash lookups that give the same answers as a
// first-match walk of the document. File names live in one block of text. Built on one thread,
// then read-only (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::client {

// Sixteen bytes: an index of 100,000 files costs about 4 MB with its names and lookups.
struct ScanFile {
    std::uint64_t time = 0;         // TimeHigh << 32 | TimeLow
    std::uint32_t nameOffset = 0;   // into the index's names (ScanResultIndex::Name)
    std::uint32_t folder : 30 = 0;  // into Folders()
    bool write : 1 = false;
    bool complete : 1 = false;  // Filename, TimeLow and TimeHigh are all non-empty
};
static_assert(sizeof(ScanFile) == 16);

struct ScanFolder {
    std::string name;
    bool invisible = false;
    std::size_t firstFile = 0;  // into Files()
    std::size_t fileCount = 0;  // file elements up to the first empty Filename
};

class ScanResultIndex {
  public:
    // The lookups to prepare: a client's result is asked for times, a server's for names.
    enum class Lookups { Both, Times, Names };

    ScanResultIndex() = default;
    ScanResultIndex(ScanResultIndex&&) = default;
    ScanResultIndex& operator=(ScanResultIndex&&) = default;
    ScanResultIndex(const ScanResultIndex&) = delete;
    ScanResultIndex& operator=(const ScanResultIndex&) = delete;

    // Reads the file in one pass (ScanResultReader) and indexes it; false (and empty) when it
    // cannot be read or is not well-formed.
    // wanted (ScanResultReader::ReadFile): only the files a lookup will ask for are kept.
    bool Load(const std::string& path, Lookups lookups = Lookups::Both,
              const std::function<bool(std::string_view, std::string_view)>* wanted = nullptr);
    // Indexes a document that is already in memory, through its path lookups.
    void Build(const XmlConfigDocument& document);

    // Building in document order: a folder element, then its file elements; then Finish.
    void Clear();
    void AddFolder(std::string_view name, bool invisible = false);
    // A name is taken up to a NUL it may hold, as a document's text ends there.
    void AddFile(std::string_view name, std::uint64_t time, bool write = false,
                 bool complete = true);
    void Finish(Lookups lookups = Lookups::Both);

    const std::vector<ScanFolder>& Folders() const { return folders_; }
    const std::vector<ScanFile>& Files() const { return files_; }
    std::string_view Name(const ScanFile& f) const {
        return std::string_view(text_.c_str() + f.nameOffset);
    }

    // As in a client result (Lookups Times): the first file element of this folder and name,
    // searching each folder element only up to its first incomplete file element.
    std::optional<std::uint64_t> FindTime(std::string_view folder, std::string_view file) const;
    // As in a server result (Lookups Names): whether a file element of this folder and name
    // exists, searching each folder element up to its first empty Filename.
    bool Contains(std::string_view folder, std::string_view file) const;
    // The same with the folder's hash computed once for all files of a folder element.
    static std::size_t FolderHash(std::string_view folder);
    std::optional<std::uint64_t> FindTime(std::string_view folder, std::size_t folderHash,
                                          std::string_view file) const;
    bool Contains(std::string_view folder, std::size_t folderHash, std::string_view file) const;
    // A folder element of this name carries a non-empty Invisible.
    bool FolderBlocked(std::string_view folder) const;
    // The Write of the first file of the first folder element of this name that has files.
    std::optional<bool> FolderWritable(std::string_view folder) const;

    // "%lu" halves as read from the document: leading decimal digits, saturated at 32 bits.
    static std::uint32_t ParseHalf(std::string_view text);

  private:
    friend class ScanResultReader;

    // Open addressing over file positions (+1; 0 is a free slot), so that a lookup of 100,000
    // files costs a few bytes per file instead of a node per entry.
    class Table {
      public:
        void Reset(std::size_t expected);
        // Keeps the first entry of a key.
        void Insert(const ScanResultIndex& owner, std::uint32_t file, std::size_t hash);
        const ScanFile* Find(const ScanResultIndex& owner, std::string_view folder,
                             std::string_view file, std::size_t hash) const;

      private:
        std::vector<std::uint32_t> slots_;
    };
    static std::size_t Hash(std::size_t folderHash, std::string_view file);
    // Name(f) == name, a lookup's comparison.
    bool NameIs(const ScanFile& f, std::string_view name) const;
    std::uint32_t StoreName(std::string_view name);
    void Reindex(Lookups lookups);

    // The file names, one after the other, each ended by a NUL: a name never holds one (the
    // document's text ends there), so the end marks the length without a field per file.
    std::string text_;
    std::vector<ScanFolder> folders_;
    std::vector<ScanFile> files_;
    Table times_;    // client lookups: up to the first incomplete file of each folder element
    Table present_;  // server lookups: every file element read
    std::unordered_set<std::string> blocked_;
    std::unordered_map<std::string, bool> writable_;
};

}  // namespace quillbox::client
