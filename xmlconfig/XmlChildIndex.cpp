#include "xmlconfig/XmlChildIndex.h"

#include <tinyxml2.h>

namespace quillbox {

tinyxml2::XMLElement* XmlChildIndex::FirstChild(tinyxml2::XMLElement* parent,
                                                std::string_view name) {
    if (parent == nullptr || name.empty()) {
        return nullptr;
    }
    auto indexed = parents_.find(parent);
    if (indexed != parents_.end()) {
        auto hit = indexed->second.find(name);
        return hit == indexed->second.end() ? nullptr : hit->second;
    }
    int scanned = 0;
    tinyxml2::XMLElement* child = parent->FirstChildElement();
    for (; child != nullptr && scanned < kScanLimit; child = child->NextSiblingElement()) {
        if (name == child->Name()) {
            return child;
        }
        ++scanned;
    }
    if (child == nullptr) {
        return nullptr;
    }
    // Many siblings: index them all once; emplace keeps the first element of each name.
    ByName& byName = parents_[parent];
    for (tinyxml2::XMLElement* e = parent->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        byName.emplace(e->Name(), e);
    }
    auto hit = byName.find(name);
    return hit == byName.end() ? nullptr : hit->second;
}

void XmlChildIndex::NoteAppended(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child) {
    auto indexed = parents_.find(parent);
    if (indexed != parents_.end()) {
        indexed->second.emplace(child->Name(), child);
    }
}

}  // namespace quillbox
