// What changed in a project's local tree since its last scan, as the change trigger saw it:
// folders (relative to the root, "\" between the parts, empty for the root) and in each the
// subfolders that were made or moved in (read whole). Everything: a full scan is due. Plain
// value; its owner guards it.
#pragma once

#include <map>
#include <set>
#include <string>

namespace quillbox::client {

class LocalTreeChanges {
  public:
    static LocalTreeChanges All() {
        LocalTreeChanges c;
        c.everything_ = true;
        return c;
    }
    void Note(const std::string& folder, const std::string& name, bool folderCame) {
        auto& came = folders_[folder];
        if (folderCame) {
            came.insert(name);
        }
    }
    void NoteEverything() { everything_ = true; }
    bool Everything() const { return everything_; }
    // Folder -> the subfolders that came into it; in path order, a folder before its subfolders.
    const std::map<std::string, std::set<std::string>>& Folders() const { return folders_; }

  private:
    bool everything_ = false;
    std::map<std::string, std::set<std::string>> folders_;
};

}  // namespace quillbox::client
