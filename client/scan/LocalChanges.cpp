#include "client/scan/LocalChanges.h"

#include <functional>

namespace quillbox::client {

std::size_t LocalChanges::Hash(std::string_view folder, std::string_view file) {
    const std::size_t a = std::hash<std::string_view>{}(folder);
    const std::size_t b = std::hash<std::string_view>{}(file);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

void LocalChanges::Reserve(std::size_t changes) {
    entries_.reserve(changes);
}

std::uint32_t LocalChanges::FolderId(std::string_view folder) {
    // The changes of one folder mostly follow each other.
    if (!folders_.empty() && folders_.back() == folder) {
        return static_cast<std::uint32_t>(folders_.size() - 1);
    }
    const auto [it, fresh] =
        folderIds_.try_emplace(folder, static_cast<std::uint32_t>(folders_.size()));
    if (fresh) {
        folders_.push_back(folder);
    }
    return it->second;
}

std::size_t LocalChanges::Slot(std::string_view folder, std::string_view file) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(folder, file) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            return i;
        }
        const Entry& e = entries_[slots_[i] - 1];
        if (FileOf(e) == file && folders_[e.folder] == folder) {
            return i;
        }
    }
}

void LocalChanges::Grow() {
    std::vector<std::uint32_t> old(slots_.size() < 16 ? 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    for (std::uint32_t position : old) {
        if (position != 0) {
            const Entry& e = entries_[position - 1];
            slots_[Slot(folders_[e.folder], FileOf(e))] = position;
        }
    }
}

void LocalChanges::Record(std::string_view folder, std::string_view file, Kind kind,
                          std::uint64_t time) {
    // At most half of the table is in use, so that a lookup stays short.
    if ((files_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    Entry e;
    e.file = file.data();
    e.fileLength = static_cast<std::uint32_t>(file.size());
    e.folder = FolderId(folder);
    e.time = time;
    e.kind = kind;
    entries_.push_back(e);
    std::uint32_t& slot = slots_[Slot(folder, file)];
    if (slot == 0) {
        ++files_;
    }
    slot = static_cast<std::uint32_t>(entries_.size());
}

std::optional<std::uint32_t> LocalChanges::Last(std::string_view folder,
                                                std::string_view file) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint32_t slot = slots_[Slot(folder, file)];
    if (slot == 0) {
        return std::nullopt;
    }
    return slot - 1;
}

LocalChanges::Change LocalChanges::At(std::uint32_t position) const {
    const Entry& e = entries_[position];
    return Change{folders_[e.folder], FileOf(e), e.kind, e.time};
}

std::optional<LocalChanges::Change> LocalChanges::Of(std::string_view folder,
                                                     std::string_view file) const {
    const auto last = Last(folder, file);
    if (!last || entries_[*last].kind == Kind::Added) {
        return std::nullopt;
    }
    return At(*last);
}

bool LocalChanges::IsLastAdded(std::uint32_t position) const {
    const Entry& e = entries_[position];
    return e.kind == Kind::Added && Last(folders_[e.folder], FileOf(e)) == position;
}

std::vector<LocalChanges::Change> LocalChanges::Added() const {
    std::vector<Change> out;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (IsLastAdded(i)) {
            out.push_back(At(i));
        }
    }
    return out;
}

LocalChanges::AddedFiles LocalChanges::AddedByFolder() const {
    // Counted per folder first, then placed: one position per file and nothing else per file.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> group(folders_.size(), kNone);
    AddedFiles out;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (IsLastAdded(i)) {
            std::uint32_t& g = group[entries_[i].folder];
            if (g == kNone) {
                g = static_cast<std::uint32_t>(out.folders.size());
                out.folders.push_back({folders_[entries_[i].folder], 0, 0});
            }
            ++out.folders[g].count;
        }
    }
    std::size_t next = 0;
    for (AddedFolder& f : out.folders) {
        f.first = next;
        next += f.count;
    }
    out.changes.resize(next);
    std::vector<std::size_t> filled(out.folders.size(), 0);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (IsLastAdded(i)) {
            const std::uint32_t g = group[entries_[i].folder];
            out.changes[out.folders[g].first + filled[g]++] = i;
        }
    }
    return out;
}

}  // namespace quillbox::client
