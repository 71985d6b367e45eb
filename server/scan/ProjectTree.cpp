#include "server/scan/ProjectTree.h"

#include <algorithm>

#include "protocol/NameRule.h"
#include "protocol/wire/TransferNames.h"
#include "server/scan/ScanListing.h"

namespace quillbox::server {

namespace {

auto NameOrder() {
    return [](const std::unique_ptr<FolderNode>& node, std::string_view name) {
        return node->name < name;
    };
}

// oldWire: the old wire carries the folder's path (then the parent's too).
void ListFolder(const FolderNode& node, const std::string& relative, bool oldWire,
                ScanListing& listing, std::uint64_t& oldWireSize) {
    using protocol::NameRule;
    const std::string folder = relative.empty() ? std::string(protocol::kRootFolderName) : relative;
    oldWire = oldWire && protocol::FolderTravels(folder, NameRule::OldWire);
    if (!node.files.empty() || node.elementWithoutFiles) {
        listing.BeginFolder(folder, node.rights, oldWire);
        for (const TreeFile& file : node.files) {
            const bool carried = oldWire && file.oldWire;
            listing.AddFile(file.name, file.lastWrite, carried);
            if (carried) {
                oldWireSize += file.size;
            }
        }
    }
    for (const auto& child : node.children) {
        ListFolder(*child, ChildRelative(relative, child->name), oldWire, listing, oldWireSize);
    }
}

void Count(const FolderNode& node, TreeTotals& totals) {
    for (const TreeFile& file : node.files) {
        totals.size += file.size;
        totals.nameBytes += file.name.size();
    }
    totals.files += node.files.size();
    for (const auto& child : node.children) {
        Count(*child, totals);
    }
}

}  // namespace

std::string ChildRelative(std::string_view parentRelative, std::string_view childName) {
    std::string out(parentRelative);
    if (!out.empty()) {
        out += '\\';
    }
    out += childName;
    return out;
}

FolderNode* FolderNode::Child(std::string_view childName) const {
    const auto it = std::lower_bound(children.begin(), children.end(), childName, NameOrder());
    return it != children.end() && (*it)->name == childName ? it->get() : nullptr;
}

FolderNode& FolderNode::ChildOrNew(std::string_view childName) {
    auto it = std::lower_bound(children.begin(), children.end(), childName, NameOrder());
    if (it != children.end() && (*it)->name == childName) {
        return **it;
    }
    auto node = std::make_unique<FolderNode>();
    node->name = std::string(childName);
    return **children.insert(it, std::move(node));
}

std::unique_ptr<FolderNode> FolderNode::Copy() const {
    auto copy = std::make_unique<FolderNode>();
    copy->name = name;
    copy->files = files;
    copy->rights = rights;
    copy->unlisted = unlisted;
    copy->elementWithoutFiles = elementWithoutFiles;
    for (const auto& child : children) {
        copy->children.push_back(child->Copy());
    }
    return copy;
}

FolderNode* FindFolder(FolderNode& root, std::string_view relative) {
    FolderNode* node = &root;
    while (node != nullptr && !relative.empty()) {
        const std::size_t cut = relative.find('\\');
        node = node->Child(relative.substr(0, cut));
        relative = cut == std::string_view::npos ? std::string_view() : relative.substr(cut + 1);
    }
    return node;
}

FolderNode& FolderAt(FolderNode& root, std::string_view relative) {
    FolderNode* node = &root;
    while (!relative.empty()) {
        const std::size_t cut = relative.find('\\');
        node = &node->ChildOrNew(relative.substr(0, cut));
        relative = cut == std::string_view::npos ? std::string_view() : relative.substr(cut + 1);
    }
    return *node;
}

TreeTotals CountTree(const FolderNode& root) {
    TreeTotals totals;
    Count(root, totals);
    return totals;
}

std::uint64_t ListTree(const FolderNode& root, ScanListing& listing) {
    std::uint64_t oldWireSize = 0;
    ListFolder(root, std::string(), true, listing, oldWireSize);
    return oldWireSize;
}

}  // namespace quillbox::server
