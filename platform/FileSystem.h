// Files and folders by path. Paths may use "\" or "/". Nothing here follows a symbolic link
// into a removal, and listings leave out links, sockets, devices and fifos.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace quillbox::platform::fs {

struct DirEntry {
    std::string name;
    std::uint64_t size = 0;  // 0 for folders
    FileTime lastWrite = 0;
    bool isFolder = false;
    bool readOnly = false;
};

bool Exists(const std::string& path);  // file or folder (a link counts when its target exists)
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
bool IsSymlink(const std::string& path);  // the path itself is a symbolic link
// What the path itself is, in one look that follows no link.
enum class Shape { Missing, File, Folder, Link, Other };
Shape ShapeOf(const std::string& path);

bool CreateFolder(const std::string& path, unsigned mode = 0777);      // one level; true if created
bool CreateFolderPath(const std::string& path, unsigned mode = 0777);  // every missing level
bool RemoveEmptyFolder(const std::string& path);
// A link is removed, never followed; false when missing or when anything stayed behind.
bool RemoveTree(const std::string& path);
// Content, permissions and access/modification times; false (and nothing changed) when
// copying a file onto itself.
bool CopyFile(const std::string& from, const std::string& to, bool overwrite);
bool Move(const std::string& from, const std::string& to);  // rename, replacing an existing file
bool Delete(const std::string& path);                       // a file (or a link itself)
// A second name for a file's content (never replacing to): a hard link where the file system
// allows one, otherwise a copy. Either way the content under to survives a later replacement
// of from by rename.
bool LinkOrCopy(const std::string& from, const std::string& to);
std::int64_t Length(const std::string& path);  // -1 when missing
// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Creates or empties the file and writes text into it; ownerOnly makes a new file 0600, flush
// makes the data reach the disk before the close. False (with the file in any state) on failure.
bool WriteWholeFile(const std::string& path, std::string_view text, bool ownerOnly,
                    bool flush = false);
bool SetMode(const std::string& path, unsigned mode);
// A folder only its owner may enter (0700): created when missing (one level), an existing one
// loses the group and other bits. A symbolic link is left alone and gives false.
bool MakePrivateFolder(const std::string& path);
// The permission bits (e.g. 0644) of a file or folder, the link itself for a symbolic link.
std::optional<unsigned> PermissionBits(const std::string& path);

// Entries sorted by name in byte order, without "." and ".."; nullopt when unreadable.
std::optional<std::vector<DirEntry>> ListFolder(const std::string& path);

std::optional<FileTime> GetLastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, FileTime t);
// Access and modification time together (creation time has no equivalent and is ignored).
bool SetFileTimes(const std::string& path, FileTime access, FileTime modification);
struct FileTimes {
    FileTime access = 0, modification = 0, change = 0;
};
std::optional<FileTimes> GetFileTimes(const std::string& path);
// What tells one version of a file from another without reading it: a replacement (new inode)
// or a rewrite in place (new change time) gives another identity.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentifyFile(const std::string& path);

bool IsReadOnly(const std::string& path);  // no owner-write permission
bool SetReadOnly(const std::string& path, bool readOnly);

// Bytes this process may still write on the file system that holds path; nullopt when unknown.
std::optional<std::uint64_t> FreeBytes(const std::string& path);

// Another open file description holds an advisory lock on the file (the exclusive-write test).
bool IsLockedByOther(const std::string& path);

}  // namespace quillbox::platform::fs
