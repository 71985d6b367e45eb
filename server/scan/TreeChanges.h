// What changed in a project's tree since its results were last published, as the watcher and
// the upload handlers report it: folders (relative to the root, "\" between the parts, empty
// for the root) and in each the names of the entries that changed, with whether a folder came
// (its whole subtree must be read). Not thread-safe: its owner guards it.
#pragma once

#include <map>
#include <set>
#include <string>

namespace quillbox::server {

struct FolderChange {
    std::set<std::string> names;       // entries that changed (files, rights files, folders)
    std::set<std::string> newFolders;  // subfolders that were made or moved in
};

class TreeChanges {
  public:
    // An entry of folder changed; folderCame: it is a folder that was made or moved in.
    void Note(const std::string& folder, const std::string& name, bool folderCame);
    // Something in folder changed (its listing is read again).
    void NoteFolder(const std::string& folder);
    // Everything may have changed: a full walk is due.
    void NoteEverything() { everything_ = true; }

    void Merge(TreeChanges&& other);
    bool Empty() const { return !everything_ && folders_.empty(); }
    bool Everything() const { return everything_; }
    // In path order, so a folder comes before everything below it.
    const std::map<std::string, FolderChange>& Folders() const { return folders_; }

  private:
    bool everything_ = false;
    std::map<std::string, FolderChange> folders_;
};

}  // namespace quillbox::server
