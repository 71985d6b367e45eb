// The names of the elements from a document's root down to one container element:
// XmlPath{"Configuration", "Project1", "User1"} is Configuration/Project1/User1; the empty path
// is the document itself. It only views the names: build it in the call that uses it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace quillbox {

class XmlPath {
  public:
    // The longest path a document looks up; a longer one finds nothing.
    static constexpr int kMaxDepth = 5;

    XmlPath() = default;
    XmlPath(std::initializer_list<std::string_view> names)
        : depth_(static_cast<int>(names.size())) {
        std::size_t i = 0;
        for (std::string_view name : names) {
            if (i < names_.size()) {
                names_[i++] = name;
            }
        }
    }

    // The first depth names of this path; names it lacks are empty, so such a path finds
    // nothing.
    XmlPath Leading(int depth) const {
        XmlPath leading;
        leading.depth_ = depth;
        for (int i = 0; i < depth && i < kMaxDepth; ++i) {
            leading.names_[static_cast<std::size_t>(i)] = names_[static_cast<std::size_t>(i)];
        }
        return leading;
    }

    int Depth() const { return depth_; }
    // Name i (0: the root's); i < Depth() and i < kMaxDepth.
    std::string_view operator[](int i) const { return names_[static_cast<std::size_t>(i)]; }

  private:
    int depth_ = 0;
    std::array<std::string_view, kMaxDepth> names_{};
};

}  // namespace quillbox
