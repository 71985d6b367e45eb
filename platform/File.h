// An open file (RAII), the stand-in for the platform file class under TextFile and the zip code.
// One thread at a time. Errors come back as FileError, the cause numbering of the file exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace quillbox::platform {

enum class FileError {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIO = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};

// errno of a failed call as a FileError.
FileError FileErrorFromErrno(int err);

// Which file a name or an open file is (device and inode): a file renamed or removed while
// held open is told apart from the one its name now points to.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// The file a path names now (following links); none when it cannot be looked at.
std::optional<FileId> FileIdAt(const std::string& path);

class File {
  public:
    // Scoped: the member functions Read and Write would clash with unscoped names.
    enum class Access { Read, Write, ReadWrite };
    enum class Share {
        DenyNone,   // no lock
        DenyWrite,  // shared advisory lock: others may read, an exclusive open fails
        Exclusive,  // exclusive advisory lock, taken without waiting; held by another ->
                    // SharingViolation
    };
    struct Mode {
        Access access = Access::Read;
        bool create = false;      // create when missing
        bool createOnly = false;  // with create: fail when anything has the name already
        bool truncate = false;    // empty an existing file (after the share lock is taken)
        Share share = Share::DenyNone;
        bool readOnlyFile = false;  // a newly created file gets no write permission
        // Only the owner may read (and write) the file, also when it already existed: for
        // secrets and copies of project data outside the project trees.
        bool ownerOnly = false;
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // A missing folder on the way gives BadPath, a missing file FileNotFound; folders, fifos and
    // sockets are refused with AccessDenied (nothing blocks).
    FileError Open(const std::string& path, const Mode& mode);
    // The same for a path below root, reached without following a symbolic link (BelowRoot.h):
    // a link in place of a folder on the way or of the file itself gives AccessDenied.
    FileError OpenBelow(const std::string& root, const std::string& path, const Mode& mode);
    // name in the open folder folderFd, never following a link in name's place (AccessDenied).
    FileError OpenAt(int folderFd, const std::string& name, const Mode& mode);
    FileError Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to count bytes; got = 0 at the end of the file.
    FileError Read(void* buffer, std::size_t count, std::size_t& got);
    FileError Write(const void* data, std::size_t count);  // all bytes or an error
    // Appends at this file's position length bytes of source from offset (source's own position
    // stays), inside the kernel where it can; all bytes or an error (EndOfFile when source ends
    // first).
    FileError CopyFrom(const File& source, std::uint64_t offset, std::uint64_t length);
    FileError SeekToEnd();
    // The exclusive advisory lock of Share::Exclusive taken on an open file without waiting
    // (SharingViolation when held by another), and given back; for writers that keep a file
    // open but hold it only around each change.
    FileError LockExclusive();
    FileError Unlock();
    FileError Id(FileId& id) const;
    FileError Seek(std::int64_t offset);
    FileError Length(std::int64_t& length) const;
    FileError Flush();  // data reaches the disk (fsync)
    // Starts writing what was written so far to the disk without waiting for it, so that a
    // Flush of a large file later waits less. Only a hint: nothing is reported.
    void StartWriteBack();
    // The permission bits of the open file (e.g. 0600).
    FileError Permissions(unsigned& mode) const;
    // Times of the open file, and setting them (the creation time has no equivalent); read-only
    // takes the write bits away, writable gives the owner's back.
    FileError Times(FileTime& access, FileTime& modification, FileTime& change) const;
    FileError SetTimes(FileTime access, FileTime modification);
    FileError SetModificationTime(FileTime modification);  // the access time stays
    FileError SetReadOnly(bool readOnly);

    // The errno behind the last failure that came from the system (0 when it had none, such as
    // a folder refused by Open).
    int LastErrno() const { return lastErrno_; }

  private:
    // Checks and settles a descriptor just opened with mode; closes it on failure.
    FileError Adopt(int fd, const Mode& mode);
    FileError LockDescriptor(int fd, bool exclusive) const;
    // Keeps err and returns cause, or err's FileError when no cause is given.
    FileError Failed(int err, std::optional<FileError> cause = std::nullopt) const;

    int fd_ = -1;
    mutable int lastErrno_ = 0;
};

}  // namespace quillbox::platform
