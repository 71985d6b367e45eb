// What the project thread knows of a project's tree between scans: per folder the files the scan
// lists, the rights each user had for it and the subfolders it walks, in listing order. A full
// walk builds it; an update of changed folders re-reads only those and edits it in place; the
// scan results are written from it. Project thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "server/model/UserFolderRights.h"

namespace quillbox::server {

class ScanListing;

struct TreeFile {
    std::string name;
    platform::FileTime lastWrite = 0;
    std::uint64_t size = 0;
    // The old wire carries the name in its folder (NameRule's FileTravels); found when the
    // folder is read, so that listing the tree again does not look at every name.
    bool oldWire = true;

    bool operator==(const TreeFile&) const = default;
};

struct FolderNode {
    std::string name;             // the folder's own name; empty for the root
    std::vector<TreeFile> files;  // the listed files, in listing order
    // One entry per user, in user order, for a folder that lists files.
    std::vector<UserFolderRights> rights;
    std::vector<std::unique_ptr<FolderNode>> children;  // walked subfolders, in listing order
    // The folder could not be listed: what it holds is what was known before.
    bool unlisted = false;
    // Kept from a result before with no file visible to anyone: its element still stands.
    bool elementWithoutFiles = false;

    FolderNode* Child(std::string_view childName) const;
    // The child of this name, made (in name order) when missing.
    FolderNode& ChildOrNew(std::string_view childName);
    std::unique_ptr<FolderNode> Copy() const;
};

// The node at relative ("\" between parts, empty for the root), or null.
FolderNode* FindFolder(FolderNode& root, std::string_view relative);
// The node at relative, with any missing levels made.
FolderNode& FolderAt(FolderNode& root, std::string_view relative);

struct TreeTotals {
    std::uint64_t size = 0;
    std::size_t files = 0;
    std::size_t nameBytes = 0;
};
TreeTotals CountTree(const FolderNode& root);

// The folders that list files, in walk order (each folder's own files before its subfolders),
// as the writer of the results takes them, each entry marked with whether the old wire carries
// its name (NameRule). Returns the size of the files the old wire carries.
std::uint64_t ListTree(const FolderNode& root, ScanListing& listing);

// "\"-joined relative path of a child.
std::string ChildRelative(std::string_view parentRelative, std::string_view childName);

}  // namespace quillbox::server
