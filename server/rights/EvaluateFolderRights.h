// Evaluation of one folder's rights file for the users of a project. Runs on any thread; the
// caller brings the document and the result vector, so a request handler evaluating for its
// user never disturbs a scan that evaluates at the same time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/model/ServerProject.h"
#include "server/model/UserFolderRights.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::server {

constexpr const char* kRootRightsName = "~RootRights.xml";
constexpr const char* kRightsRoot = "UserRights";

// "%s\~RootRights.xml" for the root, otherwise "%s\~%s.xml" with the parent's path and the
// folder's name, so that the file lies in the parent beside the folder.
std::string RootRightsPath(std::string_view rootPath);
std::string FolderRightsPath(const ServerProject& project, std::string_view folder);

// The rights file that holds folder's rights: its own, or when that does not exist (a folder
// made since the last rights scan) its nearest ancestor's inside the root.
std::string InheritedRightsPath(const ServerProject& project, std::string_view folder);

// Sets rights[i] for every user i of the project (the vector is resized to the user count).
// Without user privileges everyone may see and write; the rights file of InheritedRightsPath
// that cannot be loaded grants nothing; otherwise the groups of the file add up per user.
void EvaluateFolderRights(const ServerProject& project, std::string_view folder,
                          XmlConfigDocument& document, std::vector<UserFolderRights>& rights);

// The rights of one user of the project (an entry of project.users) for one folder.
UserFolderRights EvaluateUserFolderRights(const ServerProject& project, const ServerUser& user,
                                          std::string_view folder);

}  // namespace quillbox::server
