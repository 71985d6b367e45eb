// Files and folders below a root folder, reached without following a symbolic link anywhere on
// the way: every folder of the path is opened from the root with O_NOFOLLOW|O_DIRECTORY and the
// last part is used relative to its folder with O_NOFOLLOW (or the *at call that never follows),
// so a link put in place of a folder or a file between a check and the use is refused, never
// followed. The root itself is taken as it is configured. Paths are given whole, as the callers
// form them ("root\Docs\a.txt"); one that is not below root is refused. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/File.h"

namespace quillbox::platform {

// An open folder (RAII), the starting point of the *at calls.
class FolderHandle {
  public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The folder holding path and path's last part. A link on the way gives AccessDenied, a missing
// folder BadPath; createMissing makes the missing folders (with mode, as mkdir narrows it).
struct ParentBelow {
    FolderHandle folder;
    std::string name;
};
FileError OpenParentBelow(const std::string& root, const std::string& path, ParentBelow& out,
                          bool createMissing = false, unsigned folderMode = 0777);

// The parts of a path relative to a root, split at either separator (empty parts kept).
std::vector<std::string> PartsBelow(const std::string& relative);
// The error of a step below a root that failed with err: a link or a file where a folder should
// be is AccessDenied, a missing folder BadPath.
FileError WalkBelowError(int err);

namespace fs {

// Every missing folder of folderPath below root (folderPath itself included); true when it is
// a folder then. A link on the way gives false and creates nothing behind it.
bool CreateFolderPathBelow(const std::string& root, const std::string& folderPath);
// Removes a file (or a link itself, never what it points to); false when it stays.
bool DeleteBelow(const std::string& root, const std::string& path);
// Renames from over to, both below root, neither followed.
bool MoveBelow(const std::string& root, const std::string& from, const std::string& to);

}  // namespace fs
}  // namespace quillbox::platform
