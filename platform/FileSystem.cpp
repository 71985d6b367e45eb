#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RecordLock.h"

namespace quillbox::platform::fs {

namespace {

std::string Native(const std::string& path) {
    return ToNativePath(path);
}

bool StatPath(const std::string& path, struct stat& st) {
    return ::stat(Native(path).c_str(), &st) == 0;
}

FileTime ToFileTime(const timespec& ts) {
    return UnixToFileTime(ts.tv_sec, ts.tv_nsec);
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Empties the folder open as dirFd; takes ownership of dirFd. Sub-folders are opened with
// O_NOFOLLOW relative to their parent, so a link swapped in is removed, never entered.
bool RemoveContents(int dirFd) {
    DirPtr dir(::fdopendir(dirFd));
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(dir.get())) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !RemoveContents(sub) || ::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool Exists(const std::string& path) {
    struct stat st {};
    return StatPath(path, st);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool IsSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(Native(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Shape ShapeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(Native(path).c_str(), &st) != 0) {
        return Shape::Missing;
    }
    return S_ISLNK(st.st_mode)   ? Shape::Link
           : S_ISDIR(st.st_mode) ? Shape::Folder
           : S_ISREG(st.st_mode) ? Shape::File
                                 : Shape::Other;
}

bool CreateFolder(const std::string& path, unsigned mode) {
    return ::mkdir(Native(path).c_str(), static_cast<mode_t>(mode)) == 0;
}

bool CreateFolderPath(const std::string& path, unsigned mode) {
    const std::string native = Native(path);
    if (native.empty()) {
        return false;
    }
    for (std::size_t i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') {
            continue;
        }
        const std::string prefix = native.substr(0, i);
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return IsFolder(native);
}

bool RemoveEmptyFolder(const std::string& path) {
    return ::rmdir(Native(path).c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
    const std::string native = Native(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlink(native.c_str()) == 0;
    }
    const int fd = OpenRetry(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool emptied = RemoveContents(fd);
    return ::rmdir(native.c_str()) == 0 && emptied;
}

bool CopyFile(const std::string& from, const std::string& to, bool overwrite) {
    const int in = OpenRetry(Native(from).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        return false;
    }
    FdCloser inCloser{in};
    struct stat src {};
    if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        return false;
    }
    const std::string target = Native(to);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    const mode_t perms = src.st_mode & 0777;
    int out = OpenRetry(target.c_str(), flags | O_EXCL, perms);
    const bool created = out >= 0;
    if (out < 0 && errno == EEXIST && overwrite) {
        out = OpenRetry(target.c_str(), flags, perms);
    }
    if (out < 0) {
        return false;
    }
    FdCloser outCloser{out};
    struct stat dst {};
    if (::fstat(out, &dst) != 0 || !S_ISREG(dst.st_mode)) {
        return false;
    }
    // Copying a file onto itself would empty it before a single byte was read.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        return false;
    }
    auto fail = [&] {
        if (created) {
            ::unlink(target.c_str());
        }
        return false;
    };
    if (::ftruncate(out, 0) != 0) {
        return fail();
    }
    std::unique_ptr<char[]> buf(new char[1 << 16]);
    for (;;) {
        const ssize_t n = ::read(in, buf.get(), 1 << 16);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(out, buf.get(), static_cast<std::size_t>(n))) {
            return fail();
        }
    }
    ::fchmod(out, src.st_mode & 0777);
    const timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out, times) != 0) {
        return fail();
    }
    return true;
}

bool Move(const std::string& from, const std::string& to) {
    const std::string src = Native(from);
    const std::string dst = Native(to);
    if (::rename(src.c_str(), dst.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV || !IsFile(src)) {
        return false;
    }
    return CopyFile(src, dst, true) && ::unlink(src.c_str()) == 0;
}

bool LinkOrCopy(const std::string& from, const std::string& to) {
    const std::string src = Native(from);
    const std::string dst = Native(to);
    if (::link(src.c_str(), dst.c_str()) == 0) {
        return true;
    }
    if (errno == EEXIST || !IsFile(src)) {
        return false;
    }
    return CopyFile(src, dst, false);
}

bool Delete(const std::string& path) {
    const std::string native = Native(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return ::unlink(native.c_str()) == 0;
}

std::int64_t Length(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return -1;
    }
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

bool SetMode(const std::string& path, unsigned mode) {
    return ::chmod(Native(path).c_str(), static_cast<mode_t>(mode)) == 0;
}

bool MakePrivateFolder(const std::string& path) {
    const std::string native = Native(path);
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    // The creation mode passed through the umask; an older folder may be open to others.
    return (st.st_mode & 0777) == 0700 || ::chmod(native.c_str(), st.st_mode & 0700) == 0;
}

std::optional<unsigned> PermissionBits(const std::string& path) {
    struct stat st {};
    if (::lstat(Native(path).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(st.st_mode & 07777);
}

std::optional<std::vector<DirEntry>> ListFolder(const std::string& path) {
    const int fd = OpenRetry(Native(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    DirPtr dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (e == nullptr) {
            if (errno != 0) {
                return std::nullopt;  // an I/O error is not the end of the folder
            }
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;  // gone since readdir
            }
            return std::nullopt;  // there but unreadable: leaving it out would read as deleted
        }
        const bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode)) {
            continue;  // links, sockets, devices, fifos
        }
        DirEntry d;
        d.name = name;
        d.isFolder = folder;
        d.size = folder ? 0 : static_cast<std::uint64_t>(st.st_size);
        d.lastWrite = ToFileTime(st.st_mtim);
        d.readOnly = (st.st_mode & S_IWUSR) == 0;
        entries.push_back(std::move(d));
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<FileTime> GetLastWriteTime(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return std::nullopt;
    }
    return ToFileTime(st.st_mtim);
}

bool SetLastWriteTime(const std::string& path, FileTime t) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = FileTimeToTimespec(t);
    return ::utimensat(AT_FDCWD, Native(path).c_str(), times, 0) == 0;
}

bool SetFileTimes(const std::string& path, FileTime access, FileTime modification) {
    const timespec times[2] = {FileTimeToTimespec(access), FileTimeToTimespec(modification)};
    return ::utimensat(AT_FDCWD, Native(path).c_str(), times, 0) == 0;
}

std::optional<FileTimes> GetFileTimes(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return std::nullopt;
    }
    FileTimes t;
    t.access = ToFileTime(st.st_atim);
    t.modification = ToFileTime(st.st_mtim);
    t.change = ToFileTime(st.st_ctim);
    return t;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return std::nullopt;
    }
    const auto ns = [](const timespec& ts) {
        return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    };
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modifiedNs = ns(st.st_mtim);
    id.changedNs = ns(st.st_ctim);
    return id;
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(Native(path).c_str(), mode) == 0;
}

bool IsLockedByOther(const std::string& path) {
    const int fd = OpenRetry(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(fd, LOCK_UN);
    return RecordLockConflicts(fd, F_WRLCK);
}

bool WriteWholeFile(const std::string& path, std::string_view text, bool ownerOnly, bool flush) {
    File file;
    File::Mode mode;
    mode.access = File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = ownerOnly;
    bool ok = file.Open(path, mode) == FileError::None &&
              file.Write(text.data(), text.size()) == FileError::None &&
              (!flush || file.Flush() == FileError::None);
    ok = file.Close() == FileError::None && ok;
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    File file;
    File::Mode mode;
    mode.access = File::Access::Read;
    if (file.Open(path, mode) != FileError::None) {
        return false;
    }
    std::int64_t length = 0;
    if (file.Length(length) == FileError::None && length > 0) {
        out.reserve(static_cast<std::size_t>(length));
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        std::size_t got = 0;
        if (file.Read(buffer.data(), buffer.size(), got) != FileError::None) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(buffer.data(), got);
    }
}

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(ToNativePath(path).c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Blocks kept for the super-user are free only to it.
    const std::uint64_t blocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
    return blocks * st.f_frsize;
}

}  // namespace quillbox::platform::fs
