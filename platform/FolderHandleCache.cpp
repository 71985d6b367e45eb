#include "platform/FolderHandleCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/Path.h"

namespace quillbox::platform {

namespace {

constexpr int kHeldFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

FileError FolderHandleCache::OpenRoot() {
    if (rootHandle_.IsOpen()) {
        return FileError::None;
    }
    const int fd = ::open(ToNativePath(root_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return WalkBelowError(errno);
    }
    rootHandle_ = FolderHandle(fd);
    return FileError::None;
}

int FolderHandleCache::FolderFd(std::size_t depth) const {
    return depth == 0 ? rootHandle_.Fd() : held_[depth - 1].handle.Fd();
}

bool FolderHandleCache::StillThere(std::size_t i) const {
    struct stat st {};
    return ::fstatat(FolderFd(i), held_[i].name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode) && st.st_dev == held_[i].device && st.st_ino == held_[i].inode;
}

FileError FolderHandleCache::Parent(const std::string& path, int& folderFd, std::string& name,
                                    bool createMissing) {
    const std::optional<std::string> relative = RelativeBelow(root_, path);
    if (!relative) {
        return FileError::AccessDenied;
    }
    if (const FileError e = OpenRoot(); e != FileError::None) {
        return e;
    }
    std::vector<std::string> parts = PartsBelow(*relative);
    const std::size_t folders = parts.size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
        if (i < held_.size() && held_[i].name == parts[i] && StillThere(i)) {
            continue;
        }
        held_.resize(i);  // this folder and those below it are opened afresh
        const int parent = FolderFd(i);
        const char* part = parts[i].c_str();
        int fd = ::openat(parent, part, kHeldFlags);
        if (fd < 0 && errno == ENOENT && createMissing) {
            if (::mkdirat(parent, part, 0777) != 0 && errno != EEXIST) {
                return WalkBelowError(errno);
            }
            fd = ::openat(parent, part, kHeldFlags);
        }
        if (fd < 0) {
            return WalkBelowError(errno);
        }
        Held held{parts[i], FolderHandle(fd)};
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return WalkBelowError(errno);
        }
        held.device = st.st_dev;
        held.inode = st.st_ino;
        held_.push_back(std::move(held));
    }
    folderFd = FolderFd(folders);
    name = std::move(parts.back());
    return FileError::None;
}

FileError FolderHandleCache::Open(const std::string& path, const File::Mode& mode, File& file) {
    int folder = -1;
    std::string name;
    if (const FileError e = Parent(path, folder, name); e != FileError::None) {
        return e;
    }
    return file.OpenAt(folder, name, mode);
}

bool FolderHandleCache::Move(const std::string& from, const std::string& to) {
    int source = -1, target = -1;
    std::string sourceName, targetName;
    if (Parent(from, source, sourceName) != FileError::None) {
        return false;
    }
    // Both in one folder (a temporary name beside its target): one look serves both.
    if (ParentPart(from) == ParentPart(to)) {
        target = source;
        targetName = std::string(LastPart(to));
    } else {
        // The source's folder is held for the rename: the target's walk may drop its handle.
        const int held = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
        if (held < 0) {
            return false;
        }
        const FolderHandle sourceFolder(held);
        if (Parent(to, target, targetName) != FileError::None) {
            return false;
        }
        return ::renameat(sourceFolder.Fd(), sourceName.c_str(), target, targetName.c_str()) == 0;
    }
    return ::renameat(source, sourceName.c_str(), target, targetName.c_str()) == 0;
}

bool FolderHandleCache::MoveIfFree(const std::string& from, const std::string& to) {
    int folder = -1;
    std::string name;
    if (ParentPart(from) != ParentPart(to) || Parent(from, folder, name) != FileError::None) {
        return false;
    }
    const std::string target(LastPart(to));
    return ::renameat2(folder, name.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0;
}

bool FolderHandleCache::Delete(const std::string& path) {
    int folder = -1;
    std::string name;
    return Parent(path, folder, name) == FileError::None &&
           ::unlinkat(folder, name.c_str(), 0) == 0;
}

void FolderHandleCache::Forget() {
    held_.clear();
    rootHandle_ = FolderHandle();
}

}  // namespace quillbox::platform
