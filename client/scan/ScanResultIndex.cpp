#include "client/scan/ScanResultIndex.h"

#include <functional>

#include "client/scan/ScanResultReader.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

constexpr const char* kRoot = "Scanresult";

}  // namespace

std::uint32_t ScanResultIndex::ParseHalf(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::size_t ScanResultIndex::FolderHash(std::string_view folder) {
    return std::hash<std::string_view>{}(folder);
}

std::size_t ScanResultIndex::Hash(std::size_t a, std::string_view file) {
    const std::size_t b = std::hash<std::string_view>{}(file);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

void ScanResultIndex::Table::Reset(std::size_t expected) {
    if (expected == 0) {
        std::vector<std::uint32_t>().swap(slots_);
        return;
    }
    std::size_t size = 16;
    while (size < expected + expected / 2) {
        size *= 2;
    }
    std::vector<std::uint32_t>(size, 0).swap(slots_);
}

void ScanResultIndex::Table::Insert(const ScanResultIndex& owner, std::uint32_t file,
                                    std::size_t hash) {
    const ScanFile& f = owner.files_[file];
    const std::string_view name = owner.Name(f);
    const std::string& folder = owner.folders_[f.folder].name;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            slots_[i] = file + 1;
            return;
        }
        const ScanFile& other = owner.files_[slots_[i] - 1];
        if (owner.Name(other) == name && owner.folders_[other.folder].name == folder) {
            return;
        }
    }
}

const ScanFile* ScanResultIndex::Table::Find(const ScanResultIndex& owner, std::string_view folder,
                                             std::string_view file, std::size_t hash) const {
    // No stored name holds a NUL (NameIs would read past its end).
    if (slots_.empty() || file.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
        const ScanFile& f = owner.files_[slots_[i] - 1];
        if (owner.NameIs(f, file) && owner.folders_[f.folder].name == folder) {
            return &f;
        }
    }
    return nullptr;
}

bool ScanResultIndex::NameIs(const ScanFile& f, std::string_view name) const {
    // Compared in place up to its NUL, without measuring the stored name first (name holds no
    // NUL). A stored name ends before the text does, so one that reaches past it is shorter.
    const std::size_t at = f.nameOffset;
    return at + name.size() < text_.size() && text_.compare(at, name.size(), name) == 0 &&
           text_[at + name.size()] == '\0';
}

void ScanResultIndex::Clear() {
    std::string().swap(text_);
    std::vector<ScanFolder>().swap(folders_);
    std::vector<ScanFile>().swap(files_);
    Reindex(Lookups::Both);
}

std::uint32_t ScanResultIndex::StoreName(std::string_view name) {
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(name.substr(0, name.find('\0')));
    text_ += '\0';
    return at;
}

void ScanResultIndex::AddFolder(std::string_view name, bool invisible) {
    ScanFolder folder;
    folder.name = std::string(name);
    folder.invisible = invisible;
    folder.firstFile = files_.size();
    folders_.push_back(std::move(folder));
}

void ScanResultIndex::AddFile(std::string_view name, std::uint64_t time, bool write,
                              bool complete) {
    if (folders_.empty()) {
        return;  // a file element outside any folder element is never read
    }
    ScanFile file;
    file.time = time;
    file.nameOffset = StoreName(name);
    file.write = write;
    file.complete = complete;
    files_.push_back(file);
    folders_.back().fileCount = files_.size() - folders_.back().firstFile;
}

void ScanResultIndex::Finish(Lookups lookups) {
    // The files and names are not copied into blocks of their exact size: the room behind them
    // was never written and takes no memory, while the copy would hold both for a moment.
    Reindex(lookups);
}

bool ScanResultIndex::Load(const std::string& path, Lookups lookups,
                           const std::function<bool(std::string_view, std::string_view)>* wanted) {
    Clear();
    if (!ScanResultReader::ReadFile(path, *this, wanted)) {
        Clear();
        return false;
    }
    Finish(lookups);
    return true;
}

void ScanResultIndex::Build(const XmlConfigDocument& doc) {
    Clear();
    for (int n = 1;; ++n) {
        const std::string folderElement = "Folder" + std::to_string(n);
        const std::string name = doc.GetText({kRoot, folderElement}, "Foldername");
        if (name.empty()) {
            break;
        }
        AddFolder(name, !doc.GetText({kRoot, folderElement}, "Invisible").empty());
        for (int m = 1;; ++m) {
            const std::string fileElement = "File" + std::to_string(m);
            const std::string file = doc.GetText({kRoot, folderElement, fileElement}, "Filename");
            if (file.empty()) {
                break;
            }
            const std::string low = doc.GetText({kRoot, folderElement, fileElement}, "TimeLow");
            const std::string high = doc.GetText({kRoot, folderElement, fileElement}, "TimeHigh");
            AddFile(file, static_cast<std::uint64_t>(ParseHalf(high)) << 32 | ParseHalf(low),
                    doc.GetBool({kRoot, folderElement, fileElement}, "Write", false),
                    !low.empty() && !high.empty());
        }
    }
    Finish();
}

void ScanResultIndex::Reindex(Lookups lookups) {
    const bool times = lookups != Lookups::Names;
    const bool present = lookups != Lookups::Times;
    times_.Reset(times ? files_.size() : 0);
    present_.Reset(present ? files_.size() : 0);
    blocked_.clear();
    writable_.clear();
    // Walking in document order and keeping the first entry of a key gives first-match answers.
    for (std::size_t n = 0; n < folders_.size(); ++n) {
        const ScanFolder& folder = folders_[n];
        if (folder.invisible) {
            blocked_.insert(folder.name);
        }
        bool searchable = true;  // a client lookup ends at the first incomplete file element
        const std::size_t folderHash = FolderHash(folder.name);
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const auto at = static_cast<std::uint32_t>(folder.firstFile + i);
            ScanFile& file = files_[at];
            file.folder = static_cast<std::uint32_t>(n);
            const std::size_t hash = Hash(folderHash, Name(file));
            if (present) {
                present_.Insert(*this, at, hash);
            }
            searchable = searchable && file.complete;
            if (times && searchable) {
                times_.Insert(*this, at, hash);
            }
        }
        if (folder.fileCount > 0) {
            writable_.emplace(folder.name, static_cast<bool>(files_[folder.firstFile].write));
        }
    }
}

std::optional<std::uint64_t> ScanResultIndex::FindTime(std::string_view folder,
                                                       std::string_view file) const {
    return FindTime(folder, FolderHash(folder), file);
}

std::optional<std::uint64_t> ScanResultIndex::FindTime(std::string_view folder,
                                                       std::size_t folderHash,
                                                       std::string_view file) const {
    const ScanFile* f = times_.Find(*this, folder, file, Hash(folderHash, file));
    if (f == nullptr) {
        return std::nullopt;
    }
    return f->time;
}

bool ScanResultIndex::Contains(std::string_view folder, std::string_view file) const {
    return Contains(folder, FolderHash(folder), file);
}

bool ScanResultIndex::Contains(std::string_view folder, std::size_t folderHash,
                               std::string_view file) const {
    return present_.Find(*this, folder, file, Hash(folderHash, file)) != nullptr;
}

bool ScanResultIndex::FolderBlocked(std::string_view folder) const {
    return blocked_.count(std::string(folder)) != 0;
}

std::optional<bool> ScanResultIndex::FolderWritable(std::string_view folder) const {
    const auto it = writable_.find(std::string(folder));
    if (it == writable_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace quillbox::client
