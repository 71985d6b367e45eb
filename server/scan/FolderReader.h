// Reads folders of a project's tree into ProjectTree nodes the way the scan lists them: which
// files are listed (not "~" names, not names that cannot travel, not what is walked as a folder),
// the users' rights for a folder that lists files, which subfolders are walked. Serves the full
// walk and the update of changed folders alike, so the two cannot differ. Project thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "server/scan/ProjectTree.h"

namespace quillbox::server {

class ProjectScanner;
struct ServerProject;

class FolderReader {
  public:
    explicit FolderReader(ProjectScanner& scanner);

    // Full path of a folder given relative to the root.
    std::string PathOf(const std::string& relative) const;

    // Lists the folder and sets node's files and rights from it; the walked subfolders' names
    // come back in listing order. nullopt (node untouched) when it cannot be listed.
    std::optional<std::vector<std::string>> ReadFolder(FolderNode& node,
                                                       const std::string& relative);

    // Reads the folder and everything below it into node, which starts empty. A folder below
    // that cannot be listed keeps previous's node for it when previous knows it (else it is left
    // unlisted, see Unlisted). removeEmpty: a leaf folder without files is removed (when the
    // project is set up to), and false comes back for it.
    bool ReadSubtree(FolderNode& node, const std::string& relative, const FolderNode* previous,
                     bool removeEmpty);

    // Re-evaluates the rights of node and, with deep, of everything below it.
    void EvaluateRights(FolderNode& node, const std::string& relative, bool deep);

    // The folders (relative) that could not be listed and had nothing known before.
    const std::vector<std::string>& Unlisted() const { return unlisted_; }
    void ReportUnlisted(const std::string& relative);

  private:
    void WarnOnce(const std::string& key, const std::string& text);
    bool CanTravel(const std::string& relative, const platform::fs::DirEntry& entry);
    bool IsFolderToVisit(const std::string& relative, const platform::fs::DirEntry& entry);
    bool SharesRootRights(const std::string& relative, const platform::fs::DirEntry& entry);

    ProjectScanner& scanner_;
    ServerProject& project_;
    std::vector<std::string> unlisted_;
};

}  // namespace quillbox::server
