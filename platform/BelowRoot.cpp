#include "platform/BelowRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens root, then the first count parts one below the other, never following a link.
FileError Walk(const std::string& root, const std::vector<std::string>& parts, std::size_t count,
               bool createMissing, unsigned folderMode, FolderHandle& out) {
    int fd = ::open(ToNativePath(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return WalkBelowError(errno);
    }
    FolderHandle current(fd);
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parts[i].c_str();
        int next = ::openat(current.Fd(), name, kFolderFlags);
        if (next < 0 && errno == ENOENT && createMissing) {
            if (::mkdirat(current.Fd(), name, folderMode) != 0 && errno != EEXIST) {
                return WalkBelowError(errno);
            }
            next = ::openat(current.Fd(), name, kFolderFlags);
        }
        if (next < 0) {
            return WalkBelowError(errno);
        }
        current = FolderHandle(next);
    }
    out = std::move(current);
    return FileError::None;
}

}  // namespace

// A link where a folder should be gives ELOOP (or ENOTDIR for a file there): refused alike.
FileError WalkBelowError(int err) {
    if (err == ENOENT) {
        return FileError::BadPath;
    }
    if (err == ELOOP || err == ENOTDIR) {
        return FileError::AccessDenied;
    }
    return FileErrorFromErrno(err);
}

std::vector<std::string> PartsBelow(const std::string& relative) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : relative) {
        if (IsSeparator(c)) {
            parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileError OpenParentBelow(const std::string& root, const std::string& path, ParentBelow& out,
                          bool createMissing, unsigned folderMode) {
    const std::optional<std::string> relative = RelativeBelow(root, path);
    if (!relative) {
        return FileError::AccessDenied;
    }
    std::vector<std::string> parts = PartsBelow(*relative);
    const FileError e = Walk(root, parts, parts.size() - 1, createMissing, folderMode, out.folder);
    if (e != FileError::None) {
        return e;
    }
    out.name = std::move(parts.back());
    return FileError::None;
}

namespace fs {

bool CreateFolderPathBelow(const std::string& root, const std::string& folderPath) {
    const std::optional<std::string> relative = RelativeBelow(root, folderPath);
    // The root itself, and the folders above it, are taken as configured.
    if (!IsFolder(root) && !CreateFolderPath(root)) {
        return false;
    }
    if (!relative) {
        return StaysInsideRoot(root, folderPath);
    }
    const std::vector<std::string> parts = PartsBelow(*relative);
    FolderHandle folder;
    return Walk(root, parts, parts.size(), true, 0777, folder) == FileError::None;
}

bool DeleteBelow(const std::string& root, const std::string& path) {
    ParentBelow parent;
    return OpenParentBelow(root, path, parent) == FileError::None &&
           ::unlinkat(parent.folder.Fd(), parent.name.c_str(), 0) == 0;
}

bool MoveBelow(const std::string& root, const std::string& from, const std::string& to) {
    ParentBelow source, target;
    return OpenParentBelow(root, from, source) == FileError::None &&
           OpenParentBelow(root, to, target) == FileError::None &&
           ::renameat(source.folder.Fd(), source.name.c_str(), target.folder.Fd(),
                      target.name.c_str()) == 0;
}

}  // namespace fs
}  // namespace quillbox::platform
