#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zip/TransferContainer.h"
#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipArchiveWriter.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "tests/common/zip/ZipTestSupport.h"

namespace quillbox {
namespace {

using test::Local;
using test::Quote;
using test::RunCommand;
using test::Seconds;

class TransferContainerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::UseFixedTimeZone(); }

    std::string MakeFile(const std::string& rel, const std::string& content) {
        const std::string path = dir_.Write(rel, content);
        test::SetTimes(path, oddSecond_);
        return path;
    }

    test::TempDir dir_;
    const platform::FileTime oddSecond_ = Local(2024, 3, 5, 10, 0, 1);
};

TEST_F(TransferContainerTest, CarriesContentAndTheOddSecondAsTransferDat) {
    const std::string source = MakeFile("project/report.txt", "quarterly numbers\r\n");
    const std::string archive = dir_ / "Temp/p.zip";
    ASSERT_TRUE(platform::fs::CreateFolderPath(dir_ / "Temp"));
    ASSERT_TRUE(PackTransferContainer(archive, source));

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    EXPECT_EQ(reader.Entry(0)->name, "transfer.dat");
    reader.Close();
    const test::CommandResult info = RunCommand("zipinfo -v " + Quote(archive));
    EXPECT_NE(info.output.find("compression method:                             deflated"),
              std::string::npos)
        << info.output;

    // The target folder does not exist yet.
    const std::string target = dir_ / "receiver/Temp/transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_EQ(test::ReadBytes(target), "quarterly numbers\r\n");
    EXPECT_EQ(Seconds(test::ModificationTime(target)), Seconds(oddSecond_));
    EXPECT_FALSE(platform::fs::Exists(target + ".part"));
}

TEST_F(TransferContainerTest, EmptyFileGivesOneEmptyEntry) {
    const std::string source = MakeFile("empty.txt", "");
    const std::string archive = dir_ / "empty.zip";
    ASSERT_TRUE(PackTransferContainer(archive, source));
    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    EXPECT_EQ(reader.Entry(0)->uncompressedSize, 0u);
    reader.Close();

    const std::string target = dir_ / "transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_TRUE(platform::fs::IsFile(target));
    EXPECT_EQ(platform::fs::Length(target), 0);
}

TEST_F(TransferContainerTest, ReadOnlySourceArrivesReadOnlyAndCanBeReplacedLater) {
    const std::string source = MakeFile("ro.txt", "locked");
    ASSERT_TRUE(platform::fs::SetReadOnly(source, true));
    const std::string archive = dir_ / "ro.zip";
    ASSERT_TRUE(PackTransferContainer(archive, source));
    const std::string target = dir_ / "transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_TRUE(platform::fs::IsReadOnly(target));
    EXPECT_EQ(test::ReadBytes(target), "locked");

    // The next transfer to the same target replaces the read-only file.
    const std::string writable = MakeFile("rw.txt", "open");
    ASSERT_TRUE(PackTransferContainer(archive, writable));
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_FALSE(platform::fs::IsReadOnly(target));
    EXPECT_EQ(test::ReadBytes(target), "open");
}

TEST_F(TransferContainerTest, PackFailureLeavesNoArchive) {
    const std::string archive = dir_ / "none.zip";
    EXPECT_FALSE(PackTransferContainer(archive, dir_ / "missing.txt"));
    EXPECT_FALSE(platform::fs::Exists(archive));
    EXPECT_FALSE(PackTransferContainer(dir_ / "no/such/folder.zip", MakeFile("a.txt", "a")));
}

TEST_F(TransferContainerTest, ContainerMadeByZipIsUnpacked) {
    MakeFile("transfer.dat", "from the outside tool");
    const std::string archive = dir_ / "outside.zip";
    const test::CommandResult made =
        RunCommand("cd " + Quote(dir_.path()) + " && zip -q " + Quote(archive) + " transfer.dat");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string target = dir_ / "in/transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_EQ(test::ReadBytes(target), "from the outside tool");
    EXPECT_EQ(Seconds(test::ModificationTime(target)), Seconds(oddSecond_));
}

TEST_F(TransferContainerTest, EntryNamesNeverSteerTheTarget) {
    const std::string source = MakeFile("payload.txt", "payload");
    const std::string archive = dir_ / "evil.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("..\\..\\escaped.txt", source).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile(dir_ / "absolute.txt", source).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    const std::string target = dir_ / "a/b/transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_EQ(test::ReadBytes(target), "payload");
    EXPECT_FALSE(platform::fs::Exists(dir_ / "escaped.txt"));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "a/escaped.txt"));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "absolute.txt"));
}

TEST_F(TransferContainerTest, SeveralEntriesTheLastOneWins) {
    const std::string first = MakeFile("first.txt", "first");
    const std::string second = MakeFile("second.txt", "second");
    const std::string archive = dir_ / "two.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("transfer.dat", first).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("transfer.dat", second).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    const std::string target = dir_ / "transfer.dat";
    ASSERT_TRUE(UnpackTransferContainer(archive, target));
    EXPECT_EQ(test::ReadBytes(target), "second");
}

// A failed unpack never touches what the target held, and leaves no partial file behind.
TEST_F(TransferContainerTest, FailedUnpackLeavesTheExistingTargetUntouched) {
    std::string content;
    for (int i = 0; i < 300; ++i) {
        content += "row " + std::to_string(i % 5) + " repeated text\n";
    }
    const std::string source = MakeFile("big.txt", content);
    const std::string good = dir_ / "good.zip";
    ASSERT_TRUE(PackTransferContainer(good, source));
    const std::string bytes = test::ReadBytes(good);
    const std::size_t data = test::FirstEntryDataOffset(bytes);
    std::string damaged = bytes;
    damaged[data + 12] = static_cast<char>(damaged[data + 12] ^ 0x33);

    // Second entry damaged after a good first one: the first must not reach the target.
    const std::string other = MakeFile("other.txt", content);
    const std::string twoPath = dir_ / "two.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(twoPath).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("transfer.dat", source).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("transfer.dat", other).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    std::string twoDamaged = test::ReadBytes(twoPath);
    const std::size_t secondLocal = twoDamaged.find(std::string("PK\x03\x04", 4), 4);
    ASSERT_NE(secondLocal, std::string::npos);
    twoDamaged[secondLocal + 30 + 12 + 17 + 12] ^= 0x33;

    // An archive with no entries: the end record alone.
    const std::string noEntries("PK\x05\x06" + std::string(18, '\0'));

    const std::string folderArchive = dir_ / "folder.zip";
    ASSERT_TRUE(platform::fs::CreateFolderPath(dir_ / "just/a/folder"));
    ASSERT_EQ(RunCommand("cd " + Quote(dir_ / "just/a") + " && zip -q " + Quote(folderArchive) +
                         " folder")
                  .exitCode,
              0);
    const std::string folderOnly = test::ReadBytes(folderArchive);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", bytes.substr(0, bytes.size() - 30)},
        {"truncated to the data", bytes.substr(0, data + 40)},
        {"damaged data", damaged},
        {"second entry damaged", twoDamaged},
        {"garbage", "garbage garbage garbage garbage"},
        {"empty file", ""},
        {"no entries", noEntries},
        {"a folder entry only", folderOnly},
    };
    for (const auto& [what, archiveBytes] : cases) {
        const std::string archive = dir_ / "received.zip";
        test::WriteBytes(archive, archiveBytes);
        const std::string target = dir_ / "Temp/transfer.dat";
        dir_.Write("Temp/transfer.dat", "what was there before");
        EXPECT_FALSE(UnpackTransferContainer(archive, target)) << what;
        EXPECT_TRUE(platform::fs::IsFile(target)) << what;
        EXPECT_EQ(test::ReadBytes(target), "what was there before") << what;
        EXPECT_FALSE(platform::fs::Exists(target + ".part")) << what;
    }

    EXPECT_FALSE(UnpackTransferContainer(dir_ / "missing.zip", dir_ / "fresh/transfer.dat"));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "fresh/transfer.dat"));
}

}  // namespace
}  // namespace quillbox
