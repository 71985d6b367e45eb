#include "client/live/NameSet.h"

#include <functional>

namespace quillbox::client {

std::string_view NameSet::At(std::uint32_t slot) const {
    return std::string_view(text_.c_str() + slot - 1);
}

std::size_t NameSet::Slot(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0 || At(slots_[i]) == name) {
            return i;
        }
    }
}

void NameSet::Grow() {
    std::vector<std::uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    for (std::uint32_t slot : old) {
        if (slot != 0) {
            slots_[Slot(At(slot))] = slot;
        }
    }
}

void NameSet::Insert(std::string_view name) {
    // At most half of the table is in use, so that a lookup stays short.
    if ((count_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    std::uint32_t& slot = slots_[Slot(name)];
    if (slot != 0) {
        return;
    }
    slot = static_cast<std::uint32_t>(text_.size() + 1);
    text_.append(name);
    text_ += '\0';
    ++count_;
}

bool NameSet::Contains(std::string_view name) const {
    return !slots_.empty() && slots_[Slot(name)] != 0;
}

void NameSet::Clear() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(slots_);
    count_ = 0;
}

}  // namespace quillbox::client
