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
    std::size_t size = 16;
    while (size < expected * 2) {
        size *= 2;
    }
    slots_.assign(size, 0);
}

void ScanResultIndex::Table::Insert(const ScanResultIndex& owner, std::uint32_t file,
                                    std::size_t hash) {
    const ScanFile& f = owner.files_[file];
    const std::string& folder = owner.folders_[f.folder].name;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            slots_[i] = file + 1;
            return;
        }
        const ScanFile& other = owner.files_[slots_[i] - 1];
        if (other.name == f.name && owner.folders_[other.folder].name == folder) {
            return;
        }
    }
}

const ScanFile* ScanResultIndex::Table::Find(const ScanResultIndex& owner, std::string_view folder,
                                             std::string_view file, std::size_t hash) const {
    if (slots_.empty()) {
        return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
        const ScanFile& f = owner.files_[slots_[i] - 1];
        if (f.name == file && owner.folders_[f.folder].name == folder) {
            return &f;
        }
    }
    return nullptr;
}

bool ScanResultIndex::Load(const std::string& path) {
    folders_.clear();
    files_.clear();
    Reindex();
    if (!ScanResultReader::ReadFile(path, folders_, files_)) {
        return false;
    }
    Reindex();
    return true;
}

void ScanResultIndex::Build(const XmlConfigDocument& doc) {
    folders_.clear();
    files_.clear();
    for (int n = 1;; ++n) {
        const std::string folderElement = "Folder" + std::to_string(n);
        ScanFolder folder;
        folder.name = doc.GetText(2, "Foldername", kRoot, folderElement);
        if (folder.name.empty()) {
            break;
        }
        folder.invisible = !doc.GetText(2, "Invisible", kRoot, folderElement).empty();
        folder.firstFile = files_.size();
        for (int m = 1;; ++m) {
            const std::string fileElement = "File" + std::to_string(m);
            ScanFile file;
            file.name = doc.GetText(3, "Filename", kRoot, folderElement, fileElement);
            if (file.name.empty()) {
                break;
            }
            const std::string low = doc.GetText(3, "TimeLow", kRoot, folderElement, fileElement);
            const std::string high = doc.GetText(3, "TimeHigh", kRoot, folderElement, fileElement);
            file.complete = !low.empty() && !high.empty();
            file.time = static_cast<std::uint64_t>(ParseHalf(high)) << 32 | ParseHalf(low);
            file.write = doc.GetBool(3, "Write", false, kRoot, folderElement, fileElement);
            files_.push_back(std::move(file));
        }
        folder.fileCount = files_.size() - folder.firstFile;
        folders_.push_back(std::move(folder));
    }
    Reindex();
}

void ScanResultIndex::Reindex() {
    times_.Reset(files_.size());
    names_.Reset(files_.size());
    blocked_.clear();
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
            const std::size_t hash = Hash(folderHash, file.name);
            names_.Insert(*this, at, hash);
            searchable = searchable && file.complete;
            if (searchable) {
                times_.Insert(*this, at, hash);
            }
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
    return names_.Find(*this, folder, file, Hash(folderHash, file)) != nullptr;
}

bool ScanResultIndex::FolderBlocked(std::string_view folder) const {
    return blocked_.count(std::string(folder)) != 0;
}

}  // namespace quillbox::client
