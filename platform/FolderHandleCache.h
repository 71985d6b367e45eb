// The folders of one root held open for the file operations of a synchronisation cycle: each
// folder below the root is opened once (O_PATH|O_DIRECTORY|O_NOFOLLOW, from its parent's handle),
// and files are then opened, renamed and removed relative to it. Before a held folder serves, the
// names leading to it are looked at again without following (one fstatat each, compared by
// device and inode with what was opened), so a folder that was replaced by a link, or moved away,
// since is refused like a link on a first walk, and the handles below it are dropped. Only the
// folders of the last path used are held (a cycle goes folder by folder). The root is taken as
// configured, once. One thread; owns the descriptors.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/BelowRoot.h"
#include "platform/File.h"

namespace quillbox::platform {

class FolderHandleCache {
  public:
    explicit FolderHandleCache(std::string root) : root_(std::move(root)) {}
    FolderHandleCache(const FolderHandleCache&) = delete;
    FolderHandleCache& operator=(const FolderHandleCache&) = delete;

    const std::string& Root() const { return root_; }

    // The held folder that contains path (a path below the root, as OpenParentBelow takes it) and
    // path's last part. Valid until the next call. A link on the way gives AccessDenied, a missing
    // folder BadPath; createMissing makes the missing folders.
    FileError Parent(const std::string& path, int& folderFd, std::string& name,
                     bool createMissing = false);

    // The file operations of BelowRoot.h, relative to the held folders.
    FileError Open(const std::string& path, const File::Mode& mode, File& file);
    bool Move(const std::string& from, const std::string& to);
    // Move within one folder that never replaces: false, with nothing changed, when something
    // has the name to already (or the move failed).
    bool MoveIfFree(const std::string& from, const std::string& to);
    bool Delete(const std::string& path);
    // Every folder is opened afresh from the next use on.
    void Forget();

  private:
    struct Held {
        std::string name;
        FolderHandle handle;
        dev_t device = 0;
        ino_t inode = 0;
    };
    FileError OpenRoot();
    // Keeps held folder i only while its name below its parent still leads to it.
    bool StillThere(std::size_t i) const;
    int FolderFd(std::size_t depth) const;

    std::string root_;
    FolderHandle rootHandle_;
    std::vector<Held> held_;  // held_[i] is the folder at depth i + 1 of the last path
};

}  // namespace quillbox::platform
