// What the local scan knows of a project's tree between its scans: per folder the files it
// lists and the subfolders it walks, in listing order, so that a scan between full walks reads
// only the folders that changed. Held by the project's LocalScan; its worker thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillbox::client {

struct LocalTreeEntry {
    std::string folder;  // as the result names it ("" for the root)
    std::string name;
    std::uint64_t time = 0;
};

struct LocalFolder {
    std::string name;                   // the folder's own name; empty for the root
    std::vector<LocalTreeEntry> files;  // folder empty: this one
    std::vector<std::unique_ptr<LocalFolder>> children;  // in listing order
    // It could not be read: kept holds what the result before listed in and below it.
    bool unlisted = false;
    std::vector<LocalTreeEntry> kept;

    LocalFolder* Child(const std::string& childName) const {
        for (const auto& c : children) {
            if (c->name == childName) {
                return c.get();
            }
        }
        return nullptr;
    }
};

}  // namespace quillbox::client
