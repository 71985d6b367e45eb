// Checks of folder and file names that arrive over the network or name a file of a project,
// before any path is formed from them; and the project-relative path forms. Pure apart from
// FolderAvoidsLinks, which looks at the disk; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::protocol {

// The folder name of a project's root in scan results and requests.
inline constexpr std::string_view kRootFolderName = "RootFolder";

// A file name: not empty, not "." or "..", no "\", "/" or NUL.
bool IsSafeFileName(std::string_view name);
// "RootFolder", or parts separated by "\" of which none is empty, "." or "..", or holds "/" or
// NUL; no leading separator (absolute or network path) and no drive prefix ("C:").
bool IsSafeFolderName(std::string_view folder);
// No folder on the way from root down to root\folder is a symbolic link (missing ones are fine).
bool FolderAvoidsLinks(std::string_view root, std::string_view folder);

// "%s\%s" (root, file) for "RootFolder", else "%s\%s\%s" (root, folder, file).
std::string ProjectFilePath(std::string_view root, std::string_view folder, std::string_view file);

// A name used inside a file name of our own ("Temp\%s.zip"): "/" and "\" become "_".
std::string FileNameSafe(std::string_view name);
// A file's path below its project root: "D\F", or "F" for a file of the root ("RootFolder").
std::string ProjectRelativeName(std::string_view folder, std::string_view file);

}  // namespace quillbox::protocol
