// The rights file of one folder of a project as the administration commands read and write
// it: the same file and format the server's rights evaluation reads. One thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillbox::server {

struct GroupFolderRights {
    std::string group;
    bool visible = false;
    bool write = false;
};

struct FolderRightsLocation {
    std::string folderPath;  // the folder itself ("<root>\A\B")
    std::string rightsFile;  // where its rights lie ("<root>\A\~B.xml")
    int depth = 0;           // 0: the root, 1: a folder of the root, ...
};

// folder: "Rootfolder" (or empty, "/" or "\") for the root, otherwise a path relative to the
// root with "/" or "\" between the parts. Nothing when the path could leave the root.
std::optional<FolderRightsLocation> LocateFolderRights(const std::string& root,
                                                       const std::string& folder);

// The groups of the file up to the first empty Groupname, as the server evaluates them;
// nothing when the file is missing or cannot be read.
std::optional<std::vector<GroupFolderRights>> ReadFolderRights(const std::string& rightsFile);

// Replaces the file with these groups in order, complete or not at all.
bool WriteFolderRights(const std::string& rightsFile, const std::vector<GroupFolderRights>& groups);

}  // namespace quillbox::server
