#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/LockHolder.h"
#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

using quillbox::test::LockHolder;
using quillbox::test::TempDir;

File::Mode ReadMode(File::Share share = File::Share::DenyNone) {
    File::Mode m;
    m.access = File::Access::Read;
    m.share = share;
    return m;
}

File::Mode WriteMode(File::Share share = File::Share::DenyNone, bool create = true,
                     bool truncate = false) {
    File::Mode m;
    m.access = File::Access::Write;
    m.create = create;
    m.truncate = truncate;
    m.share = share;
    return m;
}

std::string ReadAll(File& f) {
    std::string out;
    char buf[7];  // small, so reads take several rounds
    std::size_t got = 0;
    while (f.Read(buf, sizeof buf, got) == FileError::None && got > 0) {
        out.append(buf, got);
    }
    return out;
}

TEST(FileTest, ErrnoMapping) {
    struct Case {
        int err;
        FileError expected;
    };
    const Case cases[] = {
        {0, FileError::None},
        {ENOENT, FileError::FileNotFound},
        {ENOTDIR, FileError::BadPath},
        {ENAMETOOLONG, FileError::BadPath},
        {EACCES, FileError::AccessDenied},
        {EPERM, FileError::AccessDenied},
        {EISDIR, FileError::AccessDenied},
        {EROFS, FileError::AccessDenied},
        {EMFILE, FileError::TooManyOpenFiles},
        {ENFILE, FileError::TooManyOpenFiles},
        {EBADF, FileError::InvalidFile},
        {ESPIPE, FileError::BadSeek},
        {EIO, FileError::HardIO},
        {EWOULDBLOCK, FileError::SharingViolation},
        {ENOLCK, FileError::LockViolation},
        {ENOSPC, FileError::DiskFull},
        {EDQUOT, FileError::DiskFull},
        {EINVAL, FileError::Generic},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileErrorFromErrno(c.err), c.expected) << "errno " << c.err;
    }
}

TEST(FileTest, OpenFailuresTellAMissingFolderFromAMissingFile) {
    TempDir dir;
    File f;
    // A missing folder on the way is a bad path, whether reading or creating.
    EXPECT_EQ(f.Open(dir / "nofolder/x.txt", ReadMode()), FileError::BadPath);
    EXPECT_EQ(f.Open(dir.path() + "\\nofolder\\x.txt", WriteMode()), FileError::BadPath);
    EXPECT_EQ(f.Open(dir / "missing.txt", ReadMode()), FileError::FileNotFound);
    EXPECT_EQ(f.Open(dir / "missing.txt", WriteMode(File::Share::DenyNone, false)),
              FileError::FileNotFound);
    // A file where a folder is expected.
    dir.Write("plain", "x");
    EXPECT_EQ(f.Open(dir / "plain/x.txt", ReadMode()), FileError::BadPath);
    // Folders cannot be opened as files.
    EXPECT_EQ(f.Open(dir.path(), ReadMode()), FileError::AccessDenied);
    EXPECT_FALSE(f.IsOpen());
}

TEST(FileTest, ReadOnlyFileRefusesWriting) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write to any file";
    }
    TempDir dir;
    const std::string path = dir.Write("ro.txt", "keep");
    ::chmod(path.c_str(), 0444);
    File f;
    EXPECT_EQ(f.Open(path, WriteMode()), FileError::AccessDenied);
}

// Whatever the umask lets through, and also for a file that an older run left readable.
TEST(FileTest, OwnerOnlyFilesAreForTheOwnerAlone) {
    TempDir dir;
    const mode_t oldMask = ::umask(0);
    File::Mode m = WriteMode();
    m.ownerOnly = true;
    File created;
    EXPECT_EQ(created.Open(dir / "new.zip", m), FileError::None);
    unsigned bits = 0;
    EXPECT_EQ(created.Permissions(bits), FileError::None);
    EXPECT_EQ(bits, 0600u);

    const std::string old = dir.Write("old.zip", "from before");
    ::chmod(old.c_str(), 0664);
    File reopened;
    EXPECT_EQ(reopened.Open(old, m), FileError::None);
    EXPECT_EQ(reopened.Permissions(bits), FileError::None);
    EXPECT_EQ(bits, 0600u);

    m.readOnlyFile = true;
    File readOnly;
    EXPECT_EQ(readOnly.Open(dir / "ro.zip", m), FileError::None);
    EXPECT_EQ(readOnly.Permissions(bits), FileError::None);
    EXPECT_EQ(bits, 0400u);
    ::umask(oldMask);
}

TEST(FileTest, WriteReadSeekAndLength) {
    TempDir dir;
    const std::string path = dir.path() + "\\data.bin";  // "\" works as a separator
    File f;
    ASSERT_EQ(f.Open(path, WriteMode()), FileError::None);
    EXPECT_TRUE(f.IsOpen());
    const std::string text = "Hello, lines\r\nand more bytes";
    ASSERT_EQ(f.Write(text.data(), text.size()), FileError::None);
    EXPECT_EQ(f.Write(nullptr, 0), FileError::None);
    std::int64_t length = -1;
    ASSERT_EQ(f.Length(length), FileError::None);
    EXPECT_EQ(length, static_cast<std::int64_t>(text.size()));
    ASSERT_EQ(f.Flush(), FileError::None);
    ASSERT_EQ(f.Close(), FileError::None);
    EXPECT_FALSE(f.IsOpen());

    ASSERT_EQ(f.Open(path, ReadMode()), FileError::None);
    EXPECT_EQ(ReadAll(f), text);
    ASSERT_EQ(f.Seek(7), FileError::None);
    EXPECT_EQ(ReadAll(f), text.substr(7));
    EXPECT_EQ(f.Seek(-1), FileError::BadSeek);
    ASSERT_EQ(f.SeekToEnd(), FileError::None);
    std::size_t got = 99;
    char c;
    EXPECT_EQ(f.Read(&c, 1, got), FileError::None);
    EXPECT_EQ(got, 0u);
}

TEST(FileTest, AppendKeepsContentAndTruncateEmpties) {
    TempDir dir;
    const std::string path = dir.Write("log.txt", "first\r\n");
    File f;
    ASSERT_EQ(f.Open(path, WriteMode()), FileError::None);
    ASSERT_EQ(f.SeekToEnd(), FileError::None);
    ASSERT_EQ(f.Write("second\r\n", 8), FileError::None);
    f.Close();
    EXPECT_EQ(dir.Read("log.txt"), "first\r\nsecond\r\n");

    ASSERT_EQ(f.Open(path, WriteMode(File::Share::DenyNone, true, true)), FileError::None);
    ASSERT_EQ(f.Write("new", 3), FileError::None);
    f.Close();
    EXPECT_EQ(dir.Read("log.txt"), "new");
}

TEST(FileTest, ReadOnlyFileCreatedWithoutWritePermission) {
    TempDir dir;
    File::Mode m = WriteMode();
    m.readOnlyFile = true;
    File f;
    ASSERT_EQ(f.Open(dir / "ro.txt", m), FileError::None);
    ASSERT_EQ(f.Write("x", 1), FileError::None);  // the creating descriptor may still write
    f.Close();
    struct stat st {};
    ASSERT_EQ(::stat((dir / "ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST(FileTest, OperationsOnAClosedFileFailQuietly) {
    File f;
    std::size_t got = 5;
    char buf[4];
    EXPECT_EQ(f.Read(buf, sizeof buf, got), FileError::InvalidFile);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.Write("x", 1), FileError::InvalidFile);
    EXPECT_EQ(f.SeekToEnd(), FileError::InvalidFile);
    EXPECT_EQ(f.Seek(0), FileError::InvalidFile);
    std::int64_t length = 7;
    EXPECT_EQ(f.Length(length), FileError::InvalidFile);
    EXPECT_EQ(f.Flush(), FileError::InvalidFile);
    EXPECT_EQ(f.Close(), FileError::None);
}

TEST(FileTest, MovedFileKeepsTheDescriptor) {
    TempDir dir;
    const std::string path = dir.Write("m.txt", "abc");
    File a;
    ASSERT_EQ(a.Open(path, ReadMode()), FileError::None);
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    ASSERT_TRUE(b.IsOpen());
    EXPECT_EQ(ReadAll(b), "abc");
    File c;
    c = std::move(b);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_FALSE(b.IsOpen());
}

TEST(FileTest, ShareModesWithinOneProcess) {
    TempDir dir;
    const std::string path = dir.Write("shared.txt", "content");
    File exclusive, other;
    ASSERT_EQ(exclusive.Open(path, WriteMode(File::Share::Exclusive)), FileError::None);
    EXPECT_EQ(other.Open(path, WriteMode(File::Share::Exclusive)), FileError::SharingViolation);
    EXPECT_EQ(other.Open(path, ReadMode(File::Share::DenyWrite)), FileError::SharingViolation);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Open(path, ReadMode(File::Share::DenyNone)), FileError::None);
    other.Close();
    exclusive.Close();

    File reader1, reader2;
    ASSERT_EQ(reader1.Open(path, ReadMode(File::Share::DenyWrite)), FileError::None);
    EXPECT_EQ(reader2.Open(path, ReadMode(File::Share::DenyWrite)), FileError::None);
    EXPECT_EQ(other.Open(path, WriteMode(File::Share::Exclusive)), FileError::SharingViolation);
    reader1.Close();
    reader2.Close();
    EXPECT_EQ(other.Open(path, WriteMode(File::Share::Exclusive)), FileError::None);
}

TEST(FileTest, ExclusiveOpenFailsWhileAnotherProcessHoldsALock) {
    for (auto kind : {LockHolder::Kind::Flock, LockHolder::Kind::FcntlWrite}) {
        TempDir dir;
        const std::string path = dir.Write("held.txt", "precious");
        {
            LockHolder holder(path, kind);
            ASSERT_TRUE(holder.Ready());
            File f;
            // Truncation is asked for, but the content of a file held elsewhere must survive.
            EXPECT_EQ(f.Open(path, WriteMode(File::Share::Exclusive, true, true)),
                      FileError::SharingViolation);
            EXPECT_FALSE(f.IsOpen());
            EXPECT_EQ(dir.Read("held.txt"), "precious");
        }
        File f;
        EXPECT_EQ(f.Open(path, WriteMode(File::Share::Exclusive)), FileError::None);
    }
}

TEST(FileTest, FifoIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string path = dir / "fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    File f;
    EXPECT_EQ(f.Open(path, ReadMode()), FileError::AccessDenied);
    EXPECT_FALSE(f.IsOpen());
}

}  // namespace
}  // namespace quillbox::platform
