#include "client/ScanResultIndex.h"

#include <functional>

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

std::size_t ScanResultIndex::KeyHash::operator()(const Key& k) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(k.folder);
    const std::size_t b = std::hash<std::string_view>{}(k.file);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

bool ScanResultIndex::Load(const std::string& path) {
    folders_.clear();
    files_.clear();
    Reindex();
    XmlConfigDocument doc;
    if (!doc.Load(path)) {
        return false;
    }
    Build(doc);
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
    times_.clear();
    names_.clear();
    blocked_.clear();
    times_.reserve(files_.size());
    names_.reserve(files_.size());
    // Walking in document order and keeping the first entry of a key gives first-match answers.
    for (const ScanFolder& folder : folders_) {
        if (folder.invisible) {
            blocked_.insert(folder.name);
        }
        bool searchable = true;  // a client lookup ends at the first incomplete file element
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& file = files_[folder.firstFile + i];
            const Key key{folder.name, file.name};
            names_.insert(key);
            if (!file.complete) {
                searchable = false;
            }
            if (searchable) {
                times_.emplace(key, file.time);
            }
        }
    }
}

std::optional<std::uint64_t> ScanResultIndex::FindTime(std::string_view folder,
                                                       std::string_view file) const {
    auto it = times_.find(Key{folder, file});
    if (it == times_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool ScanResultIndex::Contains(std::string_view folder, std::string_view file) const {
    return names_.count(Key{folder, file}) != 0;
}

bool ScanResultIndex::FolderBlocked(std::string_view folder) const {
    return blocked_.count(folder) != 0;
}

}  // namespace quillbox::client
