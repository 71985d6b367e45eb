#include "client/live/ProjectChanges.h"

#include <algorithm>

#include "client/scan/NameFilters.h"
#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

std::string Joined(std::string_view folder, std::string_view name) {
    std::string out(folder);
    out += '\\';
    out += name;
    return out;
}

}  // namespace

ProjectChanges::ProjectChanges(std::string_view root, std::vector<std::string> folderFilters,
                               std::vector<std::string> fileFilters)
    : root_(platform::ToNativePath(root)),
      folderFilters_(std::move(folderFilters)),
      fileFilters_(std::move(fileFilters)) {
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

std::string ProjectChanges::Relative(std::string_view folder) const {
    if (folder == root_) {
        return std::string(protocol::kRootFolderName);
    }
    if (folder.size() <= root_.size() + 1 || folder.compare(0, root_.size(), root_) != 0 ||
        folder[root_.size()] != '/') {
        return {};
    }
    std::string rel(folder.substr(root_.size() + 1));
    for (char& c : rel) {
        if (c == '/') {
            c = '\\';
        }
    }
    return rel;
}

bool ProjectChanges::Matters(std::string_view folder, std::string_view name, bool isFolder) const {
    // Only files with a system name are left out of the scan; such a folder is walked like any.
    if (name.empty() || (!isFolder && name.front() == '~')) {
        return false;
    }
    const std::string rel = Relative(folder);
    if (rel.empty()) {
        return false;
    }
    if (rel != protocol::kRootFolderName && FolderPathFiltered(rel, folderFilters_)) {
        return false;
    }
    return isFolder ? !FolderNameFiltered(name, folderFilters_)
                    : !FileNameFiltered(name, fileFilters_);
}

bool ProjectChanges::IsOwn(std::string_view folder, std::string_view name, bool isFolder) const {
    const std::string rel = Relative(folder);
    if (isFolder) {
        const std::string path =
            rel == protocol::kRootFolderName ? std::string(name) : Joined(rel, name);
        return ownFolders_.count(path) > 0;
    }
    // The file itself, or a temporary name the download writes beside it first ("a.txt.part"):
    // the name, or the name up to one of its dots, noted in this folder.
    std::string key = Joined(rel, "");
    const std::size_t prefix = key.size();
    const std::size_t end = std::min(name.size(), name.find('\\'));
    for (std::size_t cut = name.find('.'); cut < end; cut = name.find('.', cut + 1)) {
        key.resize(prefix);
        key.append(name.substr(0, cut));
        if (ownFiles_.Contains(key)) {
            return true;
        }
    }
    key.resize(prefix);
    key.append(name);
    return end == name.size() && ownFiles_.Contains(key);
}

void ProjectChanges::NoteOwnStep(std::string_view folder, std::string_view file) {
    ownFiles_.Insert(Joined(folder, file));
    if (folder == protocol::kRootFolderName) {
        return;
    }
    for (std::size_t end = folder.find('\\'); end != std::string_view::npos;
         end = folder.find('\\', end + 1)) {
        ownFolders_.emplace(folder.substr(0, end));
    }
    ownFolders_.emplace(folder);
}

void ProjectChanges::ForgetOwnSteps() {
    ownFiles_.Clear();
    ownFolders_.clear();
}

}  // namespace quillbox::client
