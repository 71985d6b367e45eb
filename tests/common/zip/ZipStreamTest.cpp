// Archives produced as a stream and unpacked as they arrive: the stream carries exactly the
// bytes the archive file writer makes, in memory or deflated a second time, and the unpacker
// takes any split of the bytes, refuses every incomplete or damaged archive without leaving a
// file, and reads what the outside zip tool writes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/zip/ContainerUnpacker.h"
#include "common/zip/ReadAhead.h"
#include "common/zip/TransferContainer.h"
#include "common/zip/ZipArchiveWriter.h"
#include "common/zip/ZipStreamWriter.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "tests/common/zip/ZipTestSupport.h"

namespace quillbox {
namespace {

using test::Local;
using test::Quote;
using test::ReadBytes;
using test::RunCommand;

std::string Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

std::string Text(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) {
        s += "line " + std::to_string(i % 97) + " of a report that repeats itself\r\n";
    }
    s.resize(n);
    return s;
}

// Equal archives, without printing megabytes when they are not.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at;
}

// Everything a stream gives, read in pieces of the given size.
std::string Drain(ByteSource& source, std::size_t piece) {
    std::string out;
    std::vector<std::uint8_t> buffer(piece);
    for (;;) {
        const std::size_t n = source.Read(buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return out;
}

class ZipStreamTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::UseFixedTimeZone(); }

    std::string Make(const std::string& rel, const std::string& content,
                     platform::FileTime t = Local(2024, 3, 5, 10, 0, 1)) {
        const std::string path = dir_.Write(rel, content);
        // Archives record the access time too. One later than every other time of the file is
        // one that reading it leaves alone, so every archive made of it records the same.
        const platform::FileTime hour = 36'000'000'000ULL;
        EXPECT_TRUE(platform::fs::SetFileTimes(path, platform::NowFileTime() + hour, t));
        return path;
    }

    // What the archive file writer makes of the sources.
    std::string WrittenByFile(const std::vector<ZipSourceFile>& sources) {
        const std::string archive = dir_ / "reference.zip";
        ZipArchiveWriter writer;
        EXPECT_EQ(writer.Create(archive).Code(), kZipOk);
        for (const ZipSourceFile& s : sources) {
            EXPECT_EQ(writer.AddFile(s.entryName, s.path).Code(), kZipOk) << s.path;
        }
        EXPECT_EQ(writer.Close().Code(), kZipOk);
        return ReadBytes(archive);
    }

    std::string Streamed(const std::vector<ZipSourceFile>& sources, std::size_t budget,
                         std::size_t piece = 1280) {
        ZipStreamWriter::Options options;
        options.memoryBudget = budget;
        ZipStreamWriter stream(sources, options);
        EXPECT_EQ(stream.Prepare(), ZipStreamWriter::State::Ready);
        const std::string bytes = Drain(stream, piece);
        EXPECT_FALSE(stream.Failed());
        EXPECT_EQ(bytes.size(), stream.ArchiveSize());
        return bytes;
    }

    // Unpacks the bytes handed over in pieces of the given size.
    bool Unpack(const std::string& bytes, std::size_t piece, const std::string& path) {
        ContainerUnpacker unpacker(path, ContainerUnpacker::kNoLimit);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::string part = bytes.substr(at, piece);
            unpacker.Append(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
        }
        return unpacker.Finish();
    }

    test::TempDir dir_;
};

TEST_F(ZipStreamTest, StreamedArchivesAreByteForByteWhatTheFileWriterMakes) {
    const std::string readOnly = Make("src/ro.txt", "read only");
    ASSERT_TRUE(platform::fs::SetReadOnly(readOnly, true));
    struct Case {
        const char* what;
        std::vector<ZipSourceFile> sources;
    };
    const std::vector<Case> cases = {
        {"empty file", {{"transfer.dat", Make("src/empty", "")}}},
        {"short text", {{"transfer.dat", Make("src/short.txt", "quarterly numbers\r\n")}}},
        {"random bytes over a block", {{"transfer.dat", Make("src/r.bin", Random(1281, 1))}}},
        {"text over several deflate blocks",
         {{"transfer.dat", Make("src/long.txt", Text(900'000))}}},
        {"two MiB of random bytes", {{"transfer.dat", Make("src/big.bin", Random(2u << 20, 2))}}},
        {"read-only source", {{"transfer.dat", readOnly}}},
        {"a time before 1980",
         {{"transfer.dat", Make("src/old.txt", "old", Local(1975, 1, 1, 0, 0, 0))}}},
        {"several entries, one stored, folders in a name",
         {{"QuillboxServer.xml", Make("src/a.xml", Text(5000))},
          {"logs\\backup.ZIP", Make("src/b.zip", Random(3000, 3))},
          {"Scanresult_P_u.xml", Make("src/c.xml", Text(70'000))}}},
    };
    for (const Case& c : cases) {
        const std::string reference = WrittenByFile(c.sources);
        // In memory, deflated a second time while read, and read in odd pieces.
        EXPECT_TRUE(
            SameBytes(Streamed(c.sources, ZipStreamWriter::kDefaultMemoryBudget), reference))
            << c.what;
        EXPECT_TRUE(SameBytes(Streamed(c.sources, 0, 7), reference)) << c.what;
        EXPECT_TRUE(SameBytes(Streamed(c.sources, 4000, 65536), reference)) << c.what;
    }
}

TEST_F(ZipStreamTest, PreparationGoesInStepsAndStopsWhenCancelled) {
    const std::string source = Make("src/t.txt", Text(3u << 20));
    auto stream = TransferContainerOf(source);
    int steps = 0;
    while (stream->Prepare(256u << 10) == ZipStreamWriter::State::Preparing) {
        ++steps;
        ASSERT_LT(steps, 1000);
    }
    EXPECT_GE(steps, 10);
    EXPECT_EQ(stream->CurrentState(), ZipStreamWriter::State::Ready);
    EXPECT_EQ(stream->ContentSize(), 3u << 20);

    std::atomic<bool> cancel{true};
    auto cancelled = TransferContainerOf(source);
    EXPECT_EQ(cancelled->Prepare(UINT64_MAX, &cancel), ZipStreamWriter::State::Preparing);
    std::uint8_t byte = 0;
    EXPECT_EQ(cancelled->Read(&byte, 1), 0u);  // nothing before it is prepared
}

TEST_F(ZipStreamTest, UnreadableSourcesFailOrAreLeftOut) {
    const std::string a = Make("src/a.txt", "a");
    const std::vector<ZipSourceFile> sources = {{"a.txt", a}, {"gone.txt", dir_ / "src/gone"}};
    ZipStreamWriter strict(sources);
    EXPECT_EQ(strict.Prepare(), ZipStreamWriter::State::Failed);
    EXPECT_TRUE(strict.Failed());

    ZipStreamWriter::Options lenient;
    lenient.leaveOutUnreadable = true;
    ZipStreamWriter stream(sources, lenient);
    ASSERT_EQ(stream.Prepare(), ZipStreamWriter::State::Ready);
    EXPECT_EQ(stream.EntryNames(), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(SameBytes(Drain(stream, 1280), WrittenByFile({{"a.txt", a}})));
}

TEST_F(ZipStreamTest, ASourceChangedBetweenThePassesBreaksTheStream) {
    const std::string source = Make("src/changing.bin", Random(300'000, 4));
    auto stream = TransferContainerOf(source, 0);  // nothing kept: deflated again when read
    ASSERT_EQ(stream->Prepare(), ZipStreamWriter::State::Ready);
    ASSERT_TRUE(stream->DeflatesWhileReading());
    dir_.Write("src/changing.bin", Random(300'000, 5));
    const std::string bytes = Drain(*stream, 1280);
    EXPECT_TRUE(stream->Failed());
    EXPECT_FALSE(Unpack(bytes, 1280, dir_ / "out/changing.bin"));
}

TEST_F(ZipStreamTest, ReadAheadGivesTheSameBytes) {
    const std::string source = Make("src/r.bin", Random(1u << 20, 6));
    auto prepared = TransferContainerOf(source, 0);
    ASSERT_EQ(prepared->Prepare(), ZipStreamWriter::State::Ready);
    auto sending = SendingSource(std::move(prepared));
    EXPECT_TRUE(SameBytes(Drain(*sending, 1280), WrittenByFile({{"transfer.dat", source}})));
    EXPECT_FALSE(sending->Failed());
}

TEST_F(ZipStreamTest, UnpackingTakesAnySplitOfTheBytes) {
    const std::string content = Text(200'000);
    const std::string source = Make("src/report.txt", content);
    ASSERT_TRUE(platform::fs::SetReadOnly(source, true));
    const std::string archive = WrittenByFile({{"transfer.dat", source}});
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1280}, archive.size()}) {
        const std::string out = dir_ / ("out/" + std::to_string(piece) + ".txt");
        ASSERT_TRUE(Unpack(archive, piece, out)) << piece;
        EXPECT_EQ(ReadBytes(out), content) << piece;
        EXPECT_EQ(test::Seconds(test::ModificationTime(out)),
                  test::Seconds(Local(2024, 3, 5, 10, 0, 1)));
        EXPECT_TRUE(platform::fs::IsReadOnly(out));
    }
    // The modification time the caller knows replaces the entry's.
    const platform::FileTime sent = 133'000'000'000'000'000ULL;
    ContainerUnpacker unpacker(dir_ / "out/timed.txt", ContainerUnpacker::kNoLimit);
    unpacker.Append(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    ASSERT_TRUE(unpacker.Finish(sent));
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "out/timed.txt"), sent);
}

TEST_F(ZipStreamTest, EveryCutOrDamageFailsAndLeavesNoFile) {
    const std::string source = Make("src/s.txt", Text(3000));
    const std::string archive = WrittenByFile({{"transfer.dat", source}});
    const std::string out = dir_ / "cut/transfer.dat";
    for (std::size_t cut = 0; cut < archive.size(); ++cut) {
        EXPECT_FALSE(Unpack(archive.substr(0, cut), 1280, out)) << cut;
        EXPECT_FALSE(platform::fs::Exists(out)) << cut;
    }
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"a trailing byte", archive + "x"},
        {"data flipped",
         [&] {
             std::string b = archive;
             b[test::FirstEntryDataOffset(b) + 20] ^= 0x40;
             return b;
         }()},
        {"checksum in the central record",
         [&] {
             std::string b = archive;
             const std::size_t central = b.find(std::string("PK\x01\x02", 4));
             b[central + 16] ^= 0x01;
             return b;
         }()},
        {"central directory offset",
         [&] {
             std::string b = archive;
             b[b.size() - 6] ^= 0x01;
             return b;
         }()},
        {"garbage", std::string(200, 'g')},
    };
    for (const auto& [what, bytes] : damaged) {
        EXPECT_FALSE(Unpack(bytes, 1280, out)) << what;
        EXPECT_FALSE(platform::fs::Exists(out)) << what;
    }
}

TEST_F(ZipStreamTest, ReadsWhatTheZipToolWritesToAPipeAndStored) {
    const std::string content = Text(40'000);
    Make("tool/transfer.dat", content);
    // Written to a pipe, the tool cannot seek back: sizes and checksum follow the data.
    const std::string piped = dir_ / "piped.zip";
    ASSERT_EQ(
        RunCommand("cd " + Quote(dir_ / "tool") + " && zip -q - transfer.dat > " + Quote(piped))
            .exitCode,
        0);
    const std::string stored = dir_ / "stored.zip";
    ASSERT_EQ(RunCommand("cd " + Quote(dir_ / "tool") + " && zip -q -0 " + Quote(stored) +
                         " transfer.dat")
                  .exitCode,
              0);
    for (const std::string& archive : {piped, stored}) {
        const std::string out = dir_ / "tool-out/transfer.dat";
        ASSERT_TRUE(Unpack(ReadBytes(archive), 1280, out)) << archive;
        EXPECT_EQ(ReadBytes(out), content) << archive;
        platform::fs::Delete(out);
    }
}

// Four GiB of zeros with random bytes on both sides of the 4 GiB mark: the stream's zip64
// records equal the file writer's, and the unpacked file has the content. Several minutes and
// 4 GiB of disk; run with QB_SLOW_TESTS=1.
TEST_F(ZipStreamTest, SlowFourGibibytesTravelWithZip64) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    if (platform::fs::FreeBytes(dir_.path()).value_or(0) < (9ull << 30)) {
        GTEST_SKIP() << "needs 9 GiB of free disk";
    }
    const std::string big = dir_.Write("src/big.bin", "");
    const std::uint64_t size = (4ull << 30) + 4096;
    const std::string marks = Random(8192, 7);
    {
        std::filesystem::resize_file(big, size);
        std::fstream f(big, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0);
        f.write(marks.data(), 4096);
        f.seekp(static_cast<std::streamoff>(size - 8192));
        f.write(marks.data(), 8192);
    }
    const std::string reference = WrittenByFile({{"transfer.dat", big}});
    auto prepared = TransferContainerOf(big);
    ASSERT_EQ(prepared->Prepare(), ZipStreamWriter::State::Ready);
    auto stream = SendingSource(std::move(prepared));
    ContainerUnpacker unpacker(dir_ / "out/big.bin", ContainerUnpacker::kNoLimit);
    std::string streamed;
    std::vector<std::uint8_t> piece(1280);
    for (;;) {
        const std::size_t n = stream->Read(piece.data(), piece.size());
        if (n == 0) {
            break;
        }
        streamed.append(reinterpret_cast<const char*>(piece.data()), n);
        ASSERT_TRUE(unpacker.Append(piece.data(), n));
    }
    EXPECT_TRUE(SameBytes(streamed, reference));
    ASSERT_TRUE(unpacker.Finish());
    EXPECT_EQ(platform::fs::Length(dir_ / "out/big.bin"), static_cast<std::int64_t>(size));
    std::ifstream in(dir_ / "out/big.bin", std::ios::binary);
    std::string head(4096, '\0'), tail(8192, '\0');
    in.read(head.data(), 4096);
    in.seekg(static_cast<std::streamoff>(size - 8192));
    in.read(tail.data(), 8192);
    EXPECT_EQ(head, marks.substr(0, 4096));
    EXPECT_EQ(tail, marks);
}

}  // namespace
}  // namespace quillbox
