#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/LockHolder.h"
#include "support/TempDir.h"

namespace quillbox::platform::fs {
namespace {

using quillbox::test::LockHolder;
using quillbox::test::TempDir;

// An odd count of 100 ns units shows that nothing rounds to microseconds or seconds.
constexpr FileTime kOddTime = 133'444'736'001'234'567ull;

bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);  // the socket file stays behind
    return ok;
}

TEST(FileSystemTest, ListFolderSortsAndLeavesOutSpecialEntries) {
    TempDir dir;
    dir.Write("b.txt", "12345");
    dir.Write("a.txt", "");
    dir.Write("B.txt", "x");
    dir.Write("\xc3\xa4.txt", "xy");  // UTF-8 sorts after ASCII in byte order
    dir.Write("sub/inner.txt", "not listed");
    dir.Write("~RootRights.xml", "<x/>");
    ASSERT_EQ(::symlink((dir / "b.txt").c_str(), (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    MakeSocket(dir / "sock");  // where sockets cannot be made, the listing is checked without
    ASSERT_TRUE(SetReadOnly(dir / "B.txt", true));
    ASSERT_TRUE(SetLastWriteTime(dir / "b.txt", kOddTime));

    auto entries = ListFolder(dir.path());
    ASSERT_TRUE(entries.has_value());
    std::vector<std::string> names;
    for (const auto& e : *entries) {
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "a.txt", "b.txt", "sub", "~RootRights.xml",
                                               "\xc3\xa4.txt"}));

    const DirEntry& upperB = (*entries)[0];
    EXPECT_TRUE(upperB.readOnly);
    EXPECT_FALSE(upperB.isFolder);
    EXPECT_EQ(upperB.size, 1u);
    const DirEntry& b = (*entries)[2];
    EXPECT_FALSE(b.readOnly);
    EXPECT_EQ(b.size, 5u);
    EXPECT_EQ(b.lastWrite, kOddTime);
    const DirEntry& sub = (*entries)[3];
    EXPECT_TRUE(sub.isFolder);
    EXPECT_EQ(sub.size, 0u);  // folders report no size
    EXPECT_GT(sub.lastWrite, 0u);

    EXPECT_FALSE(ListFolder(dir / "missing").has_value());
    EXPECT_FALSE(ListFolder(dir / "b.txt").has_value());
    auto empty = ListFolder(dir.path() + "\\sub\\..\\sub");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 1u);
}

TEST(FileSystemTest, FileTimesRoundTripAt100Nanoseconds) {
    TempDir dir;
    const std::string path = dir.Write("t.txt", "x");
    ASSERT_TRUE(SetLastWriteTime(path, kOddTime));
    EXPECT_EQ(GetLastWriteTime(path), kOddTime);

    const FileTime access = kOddTime - 10'000'000 * 3600ull + 1;
    ASSERT_TRUE(SetFileTimes(path, access, kOddTime + 2));
    auto times = GetFileTimes(path);
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->access, access);
    EXPECT_EQ(times->modification, kOddTime + 2);
    EXPECT_GT(times->change, 0u);

    // Only the modification time changes with SetLastWriteTime.
    ASSERT_TRUE(SetLastWriteTime(path, kOddTime + 4));
    EXPECT_EQ(GetFileTimes(path)->access, access);

    // Just before 1970: the negative seconds must not shift the sub-second part.
    const FileTime beforeUnix = UnixToFileTime(0) - 1;
    if (SetLastWriteTime(path, beforeUnix)) {
        EXPECT_EQ(GetLastWriteTime(path), beforeUnix);
    }
    EXPECT_FALSE(GetLastWriteTime(dir / "missing").has_value());
    EXPECT_FALSE(SetLastWriteTime(dir / "missing", kOddTime));
}

TEST(FileSystemTest, RemoveTreeNeverFollowsLinks) {
    TempDir outside, dir;
    const std::string keptFile = outside.Write("keep/file.txt", "outside");
    const std::string tree = dir / "tree";
    dir.Write("tree/a/b/c.txt", "deep");
    dir.Write("tree/top.txt", "top");
    ASSERT_EQ(::symlink((outside / "keep").c_str(), (tree + "/a/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(keptFile.c_str(), (tree + "/link-to-file").c_str()), 0);
    ASSERT_TRUE(SetReadOnly(tree + "/top.txt", true));

    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(IsFile(keptFile));
    EXPECT_EQ(outside.Read("keep/file.txt"), "outside");

    // A link given as the tree itself is removed, and its target stays.
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink((outside / "keep").c_str(), link.c_str()), 0);
    EXPECT_TRUE(RemoveTree(link));
    EXPECT_FALSE(IsSymlink(link));
    EXPECT_TRUE(IsFile(keptFile));

    EXPECT_FALSE(RemoveTree(dir / "missing"));
    const std::string single = dir.Write("single.txt", "x");
    EXPECT_TRUE(RemoveTree(single));
    EXPECT_FALSE(Exists(single));
}

TEST(FileSystemTest, FoldersCreateAndRemove) {
    TempDir dir;
    const std::string nested = dir.path() + "\\a\\b/c";
    EXPECT_TRUE(CreateFolderPath(nested));
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    EXPECT_TRUE(CreateFolderPath(nested));  // already there
    EXPECT_TRUE(CreateFolderPath(dir.path() + "\\x\\"));
    EXPECT_TRUE(IsFolder(dir / "x"));
    const std::string file = dir.Write("f", "x");
    EXPECT_FALSE(CreateFolderPath(file + "/sub"));

    EXPECT_TRUE(CreateFolder(dir / "one"));
    EXPECT_FALSE(CreateFolder(dir / "one"));
    EXPECT_FALSE(CreateFolder(dir / "no/such"));

    EXPECT_FALSE(RemoveEmptyFolder(dir / "a"));  // not empty
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    EXPECT_TRUE(RemoveEmptyFolder(dir / "a/b/c"));
    EXPECT_FALSE(Exists(dir / "a/b/c"));
}

TEST(FileSystemTest, PrivateFoldersAreCreatedOrTightenedButNeverThroughALink) {
    TempDir dir;
    const mode_t oldMask = ::umask(0);
    EXPECT_TRUE(MakePrivateFolder(dir / "Temp"));
    EXPECT_EQ(PermissionBits(dir / "Temp"), 0700u);
    ASSERT_TRUE(CreateFolder(dir / "Open", 0755));
    EXPECT_TRUE(MakePrivateFolder(dir / "Open"));
    EXPECT_EQ(PermissionBits(dir / "Open"), 0700u);

    ASSERT_TRUE(CreateFolder(dir / "Elsewhere", 0755));
    ASSERT_EQ(::symlink((dir / "Elsewhere").c_str(), (dir / "Link").c_str()), 0);
    EXPECT_FALSE(MakePrivateFolder(dir / "Link"));
    EXPECT_EQ(PermissionBits(dir / "Elsewhere"), 0755u);
    dir.Write("file", "x");
    EXPECT_FALSE(MakePrivateFolder(dir / "file"));
    EXPECT_FALSE(PermissionBits(dir / "missing"));
    ::umask(oldMask);
}

TEST(FileSystemTest, QueriesOnFilesFoldersAndLinks) {
    TempDir dir;
    const std::string file = dir.Write("f.txt", "abc");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "l").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);

    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(IsFile(file));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_TRUE(Exists(dir.path()));
    EXPECT_TRUE(IsFolder(dir.path()));
    EXPECT_TRUE(Exists(dir / "l"));
    EXPECT_TRUE(IsSymlink(dir / "l"));
    EXPECT_FALSE(IsSymlink(file));
    EXPECT_FALSE(Exists(dir / "dangling"));
    EXPECT_TRUE(IsSymlink(dir / "dangling"));
    EXPECT_FALSE(Exists(dir / "missing"));

    EXPECT_EQ(Length(file), 3);
    EXPECT_EQ(Length(dir.Write("empty", "")), 0);
    EXPECT_EQ(Length(dir / "missing"), -1);

    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_TRUE(SetReadOnly(file, true));
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_TRUE(SetReadOnly(file, false));
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_FALSE(SetReadOnly(dir / "missing", true));
    EXPECT_TRUE(SetMode(file, 0600));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileSystemTest, DeleteRemovesFilesAndLinksOnly) {
    TempDir dir;
    const std::string file = dir.Write("f.txt", "abc");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "l").c_str()), 0);
    EXPECT_TRUE(Delete(dir / "l"));
    EXPECT_TRUE(IsFile(file));
    EXPECT_TRUE(Delete(dir.path() + "\\f.txt"));
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Delete(file));
    ASSERT_TRUE(CreateFolder(dir / "sub"));
    EXPECT_FALSE(Delete(dir / "sub"));
    EXPECT_TRUE(IsFolder(dir / "sub"));
}

TEST(FileSystemTest, CopyFileCopiesContentAndTimes) {
    TempDir dir;
    const std::string from = dir.Write("from.txt", "payload");
    ASSERT_TRUE(SetFileTimes(from, kOddTime - 5, kOddTime));
    const std::string to = dir / "to.txt";

    ASSERT_TRUE(CopyFile(from, to, false));
    // Times first: reading the copy may move its access time.
    EXPECT_EQ(GetFileTimes(to)->access, kOddTime - 5);
    EXPECT_EQ(GetLastWriteTime(to), kOddTime);
    EXPECT_EQ(dir.Read("to.txt"), "payload");

    dir.Write("to.txt", "existing, longer than the payload");
    EXPECT_FALSE(CopyFile(from, to, false));
    EXPECT_EQ(dir.Read("to.txt"), "existing, longer than the payload");
    EXPECT_TRUE(CopyFile(from, to, true));
    EXPECT_EQ(dir.Read("to.txt"), "payload");

    // Onto itself (also by another spelling) it fails and the content survives.
    EXPECT_FALSE(CopyFile(from, from, true));
    EXPECT_FALSE(CopyFile(from, dir.path() + "\\.\\from.txt", true));
    EXPECT_EQ(dir.Read("from.txt"), "payload");

    EXPECT_FALSE(CopyFile(dir / "missing", dir / "never", true));
    EXPECT_FALSE(Exists(dir / "never"));
    EXPECT_FALSE(CopyFile(from, dir / "no/folder/x", true));
    ASSERT_TRUE(CreateFolder(dir / "sub"));
    EXPECT_FALSE(CopyFile(dir / "sub", dir / "sub-copy", true));
    EXPECT_FALSE(Exists(dir / "sub-copy"));
}

TEST(FileSystemTest, CopyKeepsTheReadOnlyAttribute) {
    TempDir dir;
    const std::string from = dir.Write("ro.txt", "r");
    ASSERT_TRUE(SetReadOnly(from, true));
    ASSERT_TRUE(CopyFile(from, dir / "copy.txt", false));
    EXPECT_TRUE(IsReadOnly(dir / "copy.txt"));
    EXPECT_EQ(dir.Read("copy.txt"), "r");
}

TEST(FileSystemTest, MoveRenamesAndReplaces) {
    TempDir dir;
    const std::string a = dir.Write("a.txt", "A");
    const std::string b = dir.Write("b.txt", "B");
    EXPECT_TRUE(Move(a, b));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(dir.Read("b.txt"), "A");
    EXPECT_TRUE(Move(dir.path() + "\\b.txt", dir.path() + "\\c.txt"));
    EXPECT_EQ(dir.Read("c.txt"), "A");
    EXPECT_FALSE(Move(dir / "missing", dir / "d.txt"));
    EXPECT_FALSE(Exists(dir / "d.txt"));
    dir.Write("folder/x", "x");
    EXPECT_TRUE(Move(dir / "folder", dir / "renamed"));
    EXPECT_EQ(dir.Read("renamed/x"), "x");
}

TEST(FileSystemTest, LockedByAnotherProcess) {
    for (auto kind : {LockHolder::Kind::Flock, LockHolder::Kind::FcntlWrite}) {
        TempDir dir;
        const std::string path = dir.Write("busy.txt", "x");
        EXPECT_FALSE(IsLockedByOther(path));
        {
            LockHolder holder(path, kind);
            ASSERT_TRUE(holder.Ready());
            EXPECT_TRUE(IsLockedByOther(path));
            EXPECT_TRUE(IsLockedByOther(dir.path() + "\\busy.txt"));
            EXPECT_TRUE(IsLockedByOther(path));  // the test took nothing that stays behind
        }
        EXPECT_FALSE(IsLockedByOther(path));
        EXPECT_FALSE(IsLockedByOther(dir / "missing"));
        EXPECT_FALSE(IsLockedByOther(dir.path()));
    }
}

}  // namespace
}  // namespace quillbox::platform::fs
