// The two filter lists of a project (folder names, file names), as the local scan, the
// synchronisation and the change watch test them.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::client {

// A folder's own name equals one of the folder filters (exact, case-sensitive).
bool FolderNameFiltered(std::string_view name, const std::vector<std::string>& folderFilters);
// One of the "\"-separated parts of a project-relative folder path equals a folder filter.
bool FolderPathFiltered(std::string_view path, const std::vector<std::string>& folderFilters);
// The file name contains one of the file filters (exact, case-sensitive substring).
bool FileNameFiltered(std::string_view name, const std::vector<std::string>& fileFilters);

}  // namespace quillbox::client
