#include "client/scan/LocalChanges.h"

#include <functional>

namespace quillbox::client {

std::size_t LocalChanges::KeyHash::operator()(const Key& k) const {
    const std::size_t a = std::hash<std::string_view>{}(k.folder);
    const std::size_t b = std::hash<std::string_view>{}(k.file);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

void LocalChanges::Record(std::string_view folder, std::string_view file, Kind kind,
                          std::uint64_t time) {
    byKey_[Key{folder, file}] = changes_.size();
    changes_.push_back({folder, file, kind, time});
}

std::optional<LocalChanges::Change> LocalChanges::Of(std::string_view folder,
                                                     std::string_view file) const {
    const auto it = byKey_.find(Key{folder, file});
    if (it == byKey_.end() || changes_[it->second].kind == Kind::Added) {
        return std::nullopt;
    }
    return changes_[it->second];
}

std::vector<LocalChanges::Change> LocalChanges::Added() const {
    std::vector<Change> out;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        const Change& c = changes_[i];
        // Only the last change of a file counts.
        if (c.kind == Kind::Added && byKey_.at(Key{c.folder, c.file}) == i) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace quillbox::client
