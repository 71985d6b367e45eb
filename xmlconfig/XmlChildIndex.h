// Finds the first child element of a given name without scanning all siblings each time, so
// that reading or building numbered lists (Folder1..FolderN) stays linear overall.
// Owned by one XmlConfigDocument and used on its thread; holds no ownership of the elements.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tinyxml2 {
class XMLElement;
}

namespace quillbox {

class XmlChildIndex {
  public:
    // First child element of parent called name, or null. Small parents are scanned; a parent
    // whose scan gets long is indexed once and then answered from the index.
    tinyxml2::XMLElement* FirstChild(tinyxml2::XMLElement* parent, std::string_view name);
    // child has just been appended as the last child of parent.
    void NoteAppended(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child);
    // Call after anything was removed: pointers in the index may dangle.
    void Clear() { parents_.clear(); }

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    using ByName =
        std::unordered_map<std::string, tinyxml2::XMLElement*, NameHash, std::equal_to<>>;

    static constexpr int kScanLimit = 16;

    std::unordered_map<const tinyxml2::XMLElement*, ByName> parents_;
};

}  // namespace quillbox
