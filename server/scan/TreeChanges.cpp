#include "server/scan/TreeChanges.h"

namespace quillbox::server {

void TreeChanges::Note(const std::string& folder, const std::string& name, bool folderCame) {
    FolderChange& change = folders_[folder];
    change.names.insert(name);
    if (folderCame) {
        change.newFolders.insert(name);
    }
}

void TreeChanges::NoteFolder(const std::string& folder) {
    folders_[folder];
}

void TreeChanges::Merge(TreeChanges&& other) {
    everything_ = everything_ || other.everything_;
    for (auto& [folder, change] : other.folders_) {
        FolderChange& mine = folders_[folder];
        mine.names.merge(change.names);
        mine.newFolders.merge(change.newFolders);
    }
    other = TreeChanges();
}

}  // namespace quillbox::server
