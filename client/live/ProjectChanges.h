// Which changes in a project's tree call for a synchronisation cycle: not the system's "~" files,
// not what the filters leave out, and not what the project's own cycle writes or removes (its
// downloads, their temporary files and new folders, its local deletions). Not thread-safe: its
// owner guards it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/live/NameSet.h"

namespace quillbox::client {

class ProjectChanges {
  public:
    ProjectChanges(std::string_view root, std::vector<std::string> folderFilters,
                   std::vector<std::string> fileFilters);

    // The root as the watcher names folders ("/" between the parts, no trailing one).
    const std::string& Root() const { return root_; }
    const std::vector<std::string>& FolderFilters() const { return folderFilters_; }

    // folder: a folder of the tree as the watcher names it; name: the entry that changed.
    bool Matters(std::string_view folder, std::string_view name, bool isFolder) const;
    bool IsOwn(std::string_view folder, std::string_view name, bool isFolder) const;

    // A step of the cycle is about to write or remove this file (project-relative folder as in
    // scan results, "RootFolder" for the root).
    void NoteOwnStep(std::string_view folder, std::string_view file);
    void ForgetOwnSteps();

    // "RootFolder", or the "\"-separated path below the root; empty when outside the root.
    std::string Relative(std::string_view folder) const;

  private:
    std::string root_;
    std::vector<std::string> folderFilters_;
    std::vector<std::string> fileFilters_;
    NameSet ownFiles_;                               // "folder\file"
    std::set<std::string, std::less<>> ownFolders_;  // every level of a folder a step may create
};

}  // namespace quillbox::client
