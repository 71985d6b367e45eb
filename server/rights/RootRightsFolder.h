// The one folder whose rights file would be the root's: a folder "RootRights" in a project's root
// has its rights in "~RootRights.xml" beside it, which is the root's own file, so rights set on
// it would change the whole project's. Such a folder is kept out of the project: left out of the
// scan, never created by an upload, given no rights of its own. Pure; any thread.
#pragma once

#include <string_view>

namespace quillbox::server {

inline constexpr std::string_view kRootRightsFolderName = "RootRights";

// Whether a folder path relative to the project root (parts separated by "\") is that folder or
// lies inside it.
inline bool InRootRightsFolder(std::string_view relativeFolder) {
    return relativeFolder.substr(0, relativeFolder.find('\\')) == kRootRightsFolderName;
}

}  // namespace quillbox::server
