// What the file commands decide, for every transport: which project file a request names,
// the user's rights there, where an upload goes, and the storing and deleting with their log
// lines, user-activity lines and the project's change mark. No answer is sent here; each
// transport answers in its own form. Used by the connection's thread of a logged-in user.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/versions/VersionStore.h"
#include "server/model/UserFolderRights.h"
#include "server/session/UploadStore.h"

namespace quillbox::server {

class Session;
class UploadTempFiles;

// "%s\%s" of the project root and the folder, the root itself for "RootFolder".
std::string ProjectFolderPath(const std::string& root, const std::string& folder);
// The project file a request names, or empty when the names could leave the project root,
// pass a symbolic link, name a system file ("~...") or lie in the folder that would share the
// root's rights file (RootRightsFolder.h).
std::string CheckedProjectFile(const Session& session, const std::string& folder,
                               const std::string& file);
// The logged-in user's rights in a folder the request names.
UserFolderRights RequestFolderRights(const Session& session, const std::string& folder);
// The current project's versions, when the server keeps them.
std::optional<VersionStore> ProjectVersions(const Session& session);
// The current project's temporary upload names, which its scan leaves alone.
UploadTempFiles* ProjectUploadTemps(const Session& session);

// Whether a user may upload folder\file, and where its content goes meanwhile.
struct UploadPlan {
    enum class Refusal { None, Name, Rights } refusal = Refusal::None;
    std::string folderPath;  // the target's folder (created by the upload when new)
    std::string temporary;   // beside the target, a name no scan lists
};
UploadPlan PlanUserUpload(const Session& session, const std::string& folder,
                          const std::string& file);
// For an upload refused for its names: whether the names are sound and its path meets a
// symbolic link (a link in the tree is never followed and never replaced). Such a refusal is
// logged as a Warning, once per file and run.
bool RefusedForALink(Session& session, const std::string& folder, const std::string& file);

// The end of a user's upload: store (given the checked target, the versions to keep the
// replaced file in or null, and the project-relative name) finishes the received content and
// puts it in place. Logs the outcome, writes the user-activity line and marks the project
// changed. False when the file could not be stored.
using UploadStoreStep = std::function<UploadStored(
    const std::string& target, VersionStore* versions, const std::string& relative)>;
bool StoreUserUpload(Session& session, const std::string& folder, const std::string& file,
                     const UploadStoreStep& store);

// A user's deletion: NotAllowed (names or rights; nothing logged), Failed (the file stays; an
// Error logged) or Removed (also when it was not there).
enum class DeleteOutcome { NotAllowed, Removed, Failed };
DeleteOutcome DeleteUserFile(Session& session, const std::string& folder, const std::string& file);
// After a removal is answered: its log line, user-activity line and the project's change mark.
void NoteUserFileDeleted(Session& session, const std::string& folder, const std::string& file);

}  // namespace quillbox::server
