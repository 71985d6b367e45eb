// A set of names kept in one block of text with a flat table of their places: beside the text a
// name costs a few bytes, so a cycle that downloads 100,000 files can note each one. Names must
// not hold a NUL (file and folder names never do). Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::client {

class NameSet {
  public:
    void Insert(std::string_view name);
    bool Contains(std::string_view name) const;
    void Clear();
    bool Empty() const { return count_ == 0; }

  private:
    std::string_view At(std::uint32_t slot) const;
    std::size_t Slot(std::string_view name) const;
    void Grow();

    std::string text_;                  // the names, each ended by a NUL
    std::vector<std::uint32_t> slots_;  // open addressing: place in text_ + 1, 0 for free
    std::size_t count_ = 0;
};

}  // namespace quillbox::client
