#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/BelowRoot.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/RecordLock.h"

namespace quillbox::platform {

FileError FileErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return FileError::None;
        case ENOENT:
            return FileError::FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileError::BadPath;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EEXIST:
            return FileError::AccessDenied;
        case EMFILE:
        case ENFILE:
            return FileError::TooManyOpenFiles;
        case EBADF:
            return FileError::InvalidFile;
        case ESPIPE:
            return FileError::BadSeek;
        case EIO:
            return FileError::HardIO;
        case EWOULDBLOCK:
        case EBUSY:
            return FileError::SharingViolation;
        case EDEADLK:
        case ENOLCK:
            return FileError::LockViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::DiskFull;
        default:
            return FileError::Generic;
    }
}

namespace {

// Larger writes make the page cache take large folios for a new file, which here cost several
// times more to get than the system calls that smaller pieces take (1 GiB written: 1 s in
// pieces of 1 MiB, 0.3 s in pieces of 256 KiB).
constexpr std::size_t kLargestWrite = 256 * 1024;

bool IsFolderPath(const std::string& nativePath) {
    struct stat st {};
    return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing folder on the way reads as a bad path, a missing last part as a missing file.
FileError OpenError(int err, const std::string& nativePath) {
    if (err == ENOENT) {
        const std::string_view parent = ParentPart(nativePath);
        if (!parent.empty() && !IsFolderPath(std::string(parent))) {
            return FileError::BadPath;
        }
    }
    return FileErrorFromErrno(err);
}

}  // namespace

File::~File() {
    Close();
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

int OpenFlags(const File::Mode& mode) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // non-blocking so a fifo cannot hang us
    switch (mode.access) {
        case File::Access::Read:
            flags |= O_RDONLY;
            break;
        case File::Access::Write:
            flags |= O_WRONLY;
            break;
        case File::Access::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    if (mode.create) {
        flags |= O_CREAT;
    }
    if (mode.create && mode.createOnly) {
        flags |= O_EXCL;
    }
    return flags;
}

mode_t CreatedPermissions(const File::Mode& mode) {
    return (mode.readOnlyFile ? 0444 : 0666) & (mode.ownerOnly ? 0700 : 0777);
}

}  // namespace

FileError File::Failed(int err, std::optional<FileError> cause) const {
    lastErrno_ = err;
    return cause ? *cause : FileErrorFromErrno(err);
}

FileError File::Open(const std::string& path, const Mode& mode) {
    Close();
    lastErrno_ = 0;
    const std::string native = ToNativePath(path);
    const int flags = OpenFlags(mode);
    int fd;
    do {
        fd = ::open(native.c_str(), flags, CreatedPermissions(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        lastErrno_ = errno;
        return OpenError(lastErrno_, native);
    }
    return Adopt(fd, mode);
}

FileError File::OpenBelow(const std::string& root, const std::string& path, const Mode& mode) {
    Close();
    lastErrno_ = 0;
    ParentBelow parent;
    if (const FileError e = OpenParentBelow(root, path, parent); e != FileError::None) {
        return e;
    }
    return OpenAt(parent.folder.Fd(), parent.name, mode);
}

FileError File::OpenAt(int folderFd, const std::string& name, const Mode& mode) {
    Close();
    // A file this call creates is new and regular: it needs none of the checks of one found.
    const bool fresh = mode.create && mode.createOnly && mode.share == Share::DenyNone;
    const int flags = (OpenFlags(mode) | O_NOFOLLOW) & (fresh ? ~O_NONBLOCK : ~0);
    int fd;
    do {
        fd = ::openat(folderFd, name.c_str(), flags, CreatedPermissions(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A link in the file's place is refused like a folder there.
        return errno == ELOOP ? Failed(errno, FileError::AccessDenied) : Failed(errno);
    }
    if (fresh) {
        fd_ = fd;
        return FileError::None;
    }
    return Adopt(fd, mode);
}

FileError File::Adopt(int fd, const Mode& mode) {
    auto fail = [&](FileError e) {
        ::close(fd);
        return e;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(Failed(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(FileError::AccessDenied);
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        return fail(FileError::AccessDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file of that name from before (or from an older version) keeps its mode on open.
    if (mode.ownerOnly && mode.access != Access::Read && S_ISREG(st.st_mode) &&
        (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
        return fail(Failed(errno));
    }

    if (mode.share != Share::DenyNone) {
        if (FileError locked = LockDescriptor(fd, mode.share == Share::Exclusive);
            locked != FileError::None) {
            return fail(locked);
        }
    }
    // Emptied only after the lock is ours, so a file another holder guards keeps its content.
    // An empty file (one just created) is left as it is: emptying it changes nothing, and ext4
    // would write a file that was emptied out to the disk as soon as it is closed.
    if (mode.truncate && mode.access != Access::Read && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (::ftruncate(fd, 0) != 0) {
            return fail(Failed(errno));
        }
    }
    fd_ = fd;
    return FileError::None;
}

FileError File::Times(FileTime& access, FileTime& modification, FileTime& change) const {
    struct stat st {};
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    if (::fstat(fd_, &st) != 0) {
        return Failed(errno);
    }
    access = UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    modification = UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    change = UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return FileError::None;
}

FileError File::SetTimes(FileTime access, FileTime modification) {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    const timespec times[2] = {FileTimeToTimespec(access), FileTimeToTimespec(modification)};
    return ::futimens(fd_, times) == 0 ? FileError::None : Failed(errno);
}

FileError File::SetModificationTime(FileTime modification) {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, FileTimeToTimespec(modification)};
    return ::futimens(fd_, times) == 0 ? FileError::None : FileErrorFromErrno(errno);
}

FileError File::SetReadOnly(bool readOnly) {
    struct stat st {};
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    if (::fstat(fd_, &st) != 0) {
        return Failed(errno);
    }
    const mode_t mode =
        readOnly ? (st.st_mode & ~static_cast<mode_t>(0222)) : (st.st_mode | S_IWUSR);
    return ::fchmod(fd_, mode & 07777) == 0 ? FileError::None : Failed(errno);
}

FileError File::Permissions(unsigned& mode) const {
    mode = 0;
    struct stat st {};
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    if (::fstat(fd_, &st) != 0) {
        return Failed(errno);
    }
    mode = static_cast<unsigned>(st.st_mode & 07777);
    return FileError::None;
}

FileError File::Close() {
    if (fd_ < 0) {
        return FileError::None;
    }
    const int fd = std::exchange(fd_, -1);
    // Linux frees the descriptor even when close reports an error; never retry it.
    if (::close(fd) != 0 && errno != EINTR) {
        return Failed(errno);
    }
    return FileError::None;
}

FileError File::Read(void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    ssize_t n;
    do {
        n = ::read(fd_, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return Failed(errno);
    }
    got = static_cast<std::size_t>(n);
    return FileError::None;
}

FileError File::Write(const void* data, std::size_t count) {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd_, p, std::min(count, kLargestWrite));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno);
        }
        if (n == 0) {
            return FileError::DiskFull;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return FileError::None;
}

FileError File::CopyFrom(const File& source, std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0 || source.fd_ < 0) {
        return FileError::InvalidFile;
    }
    bool inKernel = true;
    std::vector<char> buffer;
    while (length > 0) {
        auto in = static_cast<off_t>(offset);
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(source.fd_, &in, fd_, nullptr, length, 0);
            if (n < 0 && errno != EINTR) {
                // Not between these files (other file systems, an old kernel): copied here.
                inKernel = false;
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            n = ::pread(source.fd_, buffer.data(), std::min<std::uint64_t>(length, buffer.size()),
                        in);
            if (n > 0) {
                const FileError written = Write(buffer.data(), static_cast<std::size_t>(n));
                if (written != FileError::None) {
                    return written;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno);
        }
        if (n == 0) {
            return FileError::EndOfFile;
        }
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return FileError::None;
}

FileError File::LockDescriptor(int fd, bool exclusive) const {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Failed(errno, FileError::SharingViolation) : Failed(errno);
    }
    if (RecordLockConflicts(fd, exclusive ? F_WRLCK : F_RDLCK)) {
        ::flock(fd, LOCK_UN);
        return FileError::SharingViolation;
    }
    return FileError::None;
}

FileError File::LockExclusive() {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    return LockDescriptor(fd_, true);
}

FileError File::Unlock() {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    return ::flock(fd_, LOCK_UN) != 0 ? Failed(errno) : FileError::None;
}

FileError File::Id(FileId& id) const {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return Failed(errno);
    }
    id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return FileError::None;
}

std::optional<FileId> FileIdAt(const std::string& path) {
    struct stat st {};
    if (::stat(ToNativePath(path).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileError File::SeekToEnd() {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    return ::lseek(fd_, 0, SEEK_END) < 0 ? Failed(errno) : FileError::None;
}

FileError File::Seek(std::int64_t offset) {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    if (offset < 0) {
        return FileError::BadSeek;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return errno == EINVAL ? Failed(errno, FileError::BadSeek) : Failed(errno);
    }
    return FileError::None;
}

FileError File::Length(std::int64_t& length) const {
    length = 0;
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return Failed(errno);
    }
    length = static_cast<std::int64_t>(st.st_size);
    return FileError::None;
}

void File::StartWriteBack() {
    if (fd_ >= 0) {
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

FileError File::Flush() {
    if (fd_ < 0) {
        return FileError::InvalidFile;
    }
    return ::fsync(fd_) != 0 && errno != EINVAL ? Failed(errno) : FileError::None;
}

}  // namespace quillbox::platform
