#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipArchiveWriter.h"
#include "common/zip/ZipCentralRecord.h"
#include "common/zip/ZipEntryRules.h"
#include "common/zip/ZipExtendedTimestamp.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "tests/common/zip/ZipTestSupport.h"

namespace quillbox {
namespace {

using test::Local;
using test::Quote;
using test::RunCommand;
using test::Seconds;

// --- the per-entry choices -----------------------------------------------------------------

TEST(ZipEntryRulesTest, StoredOnlyForCompressedKindsByLastDotIgnoringCase) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"backup.ZIP", true},    {"x.zip", true},     {"a.Z", true},        {"a.z", true},
        {"old.zoo", true},       {"old.ARC", true},   {"x.lzh", true},      {"x.Arj", true},
        {"log.gz", true},        {"src.TGZ", true},   {"a/b/c.TXT", false}, {"transfer.dat", false},
        {"x.zip.txt", false},    {"x.txt.zip", true}, {"zip", false},       {"x.gzip", false},
        {"dir.zip/file", false}, {"x.", false},       {"", false},          {".gz", true},
    };
    for (const auto& [name, stored] : cases) {
        EXPECT_EQ(zip::IsStoredWithoutCompression(name), stored) << name;
    }
}

TEST(ZipEntryRulesTest, Zip64FromTheLargestThirtyTwoBitSizeOn) {
    EXPECT_FALSE(zip::NeedsZip64(0));
    EXPECT_FALSE(zip::NeedsZip64(0xFFFFFFFEull));
    EXPECT_TRUE(zip::NeedsZip64(0xFFFFFFFFull));
    EXPECT_TRUE(zip::NeedsZip64(4ull << 30));
}

TEST(ZipEntryRulesTest, BackslashesBecomeSlashes) {
    EXPECT_EQ(zip::StoredEntryName("a\\b\\c.TXT"), "a/b/c.TXT");
    EXPECT_EQ(zip::StoredEntryName("a/b\\c"), "a/b/c");
    EXPECT_EQ(zip::StoredEntryName("transfer.dat"), "transfer.dat");
}

TEST(ZipEntryRulesTest, DosTimeKeepsEvenSecondsAndClampsToItsRange) {
    platform::LocalTime t = test::LocalTimeAt(2024, 3, 5, 10, 0, 1);
    const platform::LocalTime back = zip::DosDateTimeToLocalTime(zip::LocalTimeToDosDateTime(t));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 5);
    EXPECT_EQ(back.hour, 10);
    EXPECT_EQ(back.minute, 0);
    EXPECT_EQ(back.second, 0);  // two-second resolution

    t.year = 1970;
    const platform::LocalTime early = zip::DosDateTimeToLocalTime(zip::LocalTimeToDosDateTime(t));
    EXPECT_EQ(early.year, 1980);
    EXPECT_EQ(early.month, 1);
    EXPECT_EQ(early.day, 1);

    // Month and day 0 in a damaged field do not become an invalid date.
    const platform::LocalTime zero = zip::DosDateTimeToLocalTime(0);
    EXPECT_EQ(zero.month, 1);
    EXPECT_EQ(zero.day, 1);
}

// --- the extended-timestamp field ----------------------------------------------------------

TEST(ZipExtendedTimestampTest, LocalAndCentralLayout) {
    const platform::FileTime m = platform::UnixToFileTime(0x01020304);
    const platform::FileTime a = platform::UnixToFileTime(0x05060708);
    const platform::FileTime c = platform::UnixToFileTime(0x0A0B0C0D);
    EXPECT_EQ(zip::LocalTimestampField(m, a, c),
              std::string("\x55\x54\x0D\x00\x07"
                          "\x04\x03\x02\x01\x08\x07\x06\x05\x0D\x0C\x0B\x0A",
                          17));
    EXPECT_EQ(zip::CentralTimestampField(m),
              std::string("\x55\x54\x05\x00\x07\x04\x03\x02\x01", 9));

    const auto local = zip::ParseTimestampField(zip::LocalTimestampField(m, a, c), true);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->modification, m);
    EXPECT_EQ(local->access, a);
    EXPECT_EQ(local->creation, c);
    // A central record carries the modification time only, whatever the flags say.
    const auto central = zip::ParseTimestampField(zip::CentralTimestampField(m), false);
    ASSERT_TRUE(central);
    EXPECT_EQ(central->modification, m);
    EXPECT_FALSE(central->access);
}

TEST(ZipExtendedTimestampTest, FindsTheFieldAmongOthersAndToleratesDamage) {
    // Another field first, then a local field with flags 3 (modification and access), the form
    // Info-ZIP writes.
    const std::string other("\x75\x78\x03\x00\x01\x02\x03", 7);
    const std::string ut("\x55\x54\x09\x00\x03\x10\x00\x00\x00\x20\x00\x00\x00", 13);
    const auto ts = zip::ParseTimestampField(other + ut, true);
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->modification, platform::UnixToFileTime(0x10));
    EXPECT_EQ(ts->access, platform::UnixToFileTime(0x20));
    EXPECT_FALSE(ts->creation);

    EXPECT_FALSE(zip::ParseTimestampField("", true));
    EXPECT_FALSE(zip::ParseTimestampField(other, true));
    // A field whose size runs past the block.
    EXPECT_FALSE(zip::ParseTimestampField(std::string("\x55\x54\x0D\x00\x07\x01", 6), true));
    // A field that promises more times than it holds keeps what is there.
    const auto partial =
        zip::ParseTimestampField(std::string("\x55\x54\x05\x00\x07\x01\x00\x00\x00", 9), true);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->modification, platform::UnixToFileTime(1));
    EXPECT_FALSE(partial->access);

    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string junk(random() % 40, '\0');
        for (char& ch : junk) {
            ch = static_cast<char>(random());
        }
        if (random() % 2 == 0 && junk.size() >= 2) {
            junk[0] = 0x55, junk[1] = 0x54;
        }
        (void)zip::ParseTimestampField(junk, (i % 2) == 0);
    }
}

// --- central records with zip64 fields --------------------------------------------------------

std::string Le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return s;
}
std::string Le64(std::uint64_t v) {
    return Le32(static_cast<std::uint32_t>(v)) + Le32(v >> 32);
}
std::string Le16s(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string CentralRecordBytes(std::uint32_t compressed, std::uint32_t uncompressed,
                               std::uint32_t offset, const std::string& extra) {
    const std::string name = "big.bin";
    return Le32(0x02014b50) + Le16s(0x031E) + Le16s(45) + Le16s(0x0800) + Le16s(8) +
           Le32(0x58A55000) + Le32(0xDEADBEEF) + Le32(compressed) + Le32(uncompressed) +
           Le16s(static_cast<unsigned>(name.size())) + Le16s(static_cast<unsigned>(extra.size())) +
           Le16s(0) + Le16s(0) + Le16s(0) + Le32(0x81A40000) + Le32(offset) + name + extra;
}

TEST(ZipCentralRecordTest, TakesTheZip64ValuesOfTheFieldsThatAskForThem) {
    const std::string ut = zip::CentralTimestampField(platform::UnixToFileTime(1000));
    const std::uint64_t big = (4ull << 30) + 17;
    struct Case {
        std::string what;
        std::string bytes;
        std::uint64_t compressed, uncompressed, offset;
    };
    const std::vector<Case> cases = {
        {"no zip64", CentralRecordBytes(10, 20, 30, ut), 10, 20, 30},
        {"uncompressed only, after another field",
         CentralRecordBytes(10, 0xFFFFFFFF, 30, ut + Le16s(1) + Le16s(8) + Le64(big)), 10, big, 30},
        {"all three, in the order uncompressed, compressed, offset",
         CentralRecordBytes(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                            Le16s(1) + Le16s(24) + Le64(big) + Le64(big + 1) + Le64(big + 2)),
         big + 1, big, big + 2},
    };
    for (const Case& c : cases) {
        const auto r = zip::ParseCentralRecord(c.bytes);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->compressedSize, c.compressed) << c.what;
        EXPECT_EQ(r->uncompressedSize, c.uncompressed) << c.what;
        EXPECT_EQ(r->localHeaderOffset, c.offset) << c.what;
        EXPECT_EQ(r->name, "big.bin");
        EXPECT_EQ(r->crc, 0xDEADBEEFu);
        EXPECT_EQ(r->externalAttributes, 0x81A40000u);
    }
    // A size that says "see zip64" without the field, or a field too short for it.
    EXPECT_FALSE(zip::ParseCentralRecord(CentralRecordBytes(10, 0xFFFFFFFF, 30, ut)));
    EXPECT_FALSE(zip::ParseCentralRecord(
        CentralRecordBytes(0xFFFFFFFF, 0xFFFFFFFF, 30, Le16s(1) + Le16s(8) + Le64(big))));
    // Cut records.
    const std::string whole = CentralRecordBytes(10, 20, 30, ut);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(zip::ParseCentralRecord(whole.substr(0, n))) << n;
    }
}

// --- archives ------------------------------------------------------------------------------

class ZipArchiveTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::UseFixedTimeZone(); }

    // A file with content and one time for modification and access.
    std::string MakeFile(const std::string& rel, const std::string& content,
                         platform::FileTime time) {
        const std::string path = dir_.Write(rel, content);
        test::SetTimes(path, time);
        return path;
    }

    std::string Compressible() const {
        std::string s;
        for (int i = 0; i < 400; ++i) {
            s += "line " + std::to_string(i % 7) + " of a text that repeats itself\n";
        }
        return s;
    }

    test::TempDir dir_;
    const platform::FileTime oddSecond_ = Local(2024, 3, 5, 10, 0, 1);
};

struct ZipinfoEntry {
    std::string method;
    std::string dosTime;
    std::string utLocalTime;
    std::string unixAttributes;
};

// The entries of `zipinfo -v`, by name.
std::map<std::string, ZipinfoEntry> ParseZipinfo(const std::string& output) {
    std::map<std::string, ZipinfoEntry> entries;
    std::istringstream in(output);
    std::string line;
    std::string current;
    bool expectName = false;
    auto valueOf = [](const std::string& l) {
        const std::size_t colon = l.find(':');
        std::string v = l.substr(colon + 1);
        return v.substr(v.find_first_not_of(' '));
    };
    while (std::getline(in, line)) {
        if (line.rfind("Central directory entry #", 0) == 0) {
            expectName = true;
            continue;
        }
        if (expectName && line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != '-') {
            current = line.substr(2);
            entries[current];
            expectName = false;
            continue;
        }
        if (current.empty()) {
            continue;
        }
        if (line.find("compression method:") != std::string::npos) {
            entries[current].method = valueOf(line);
        } else if (line.find("(DOS date/time):") != std::string::npos) {
            entries[current].dosTime = valueOf(line.substr(line.find("):")));
        } else if (line.find("(UT extra field modtime):") != std::string::npos && line.size() > 6 &&
                   line.compare(line.size() - 6, 6, " local") == 0) {
            entries[current].utLocalTime = valueOf(line.substr(line.find("):")));
        } else if (line.find("Unix file attributes") != std::string::npos) {
            entries[current].unixAttributes = valueOf(line.substr(line.find("):")));
        }
    }
    return entries;
}

TEST_F(ZipArchiveTest, OutsideToolsSeeNamesMethodsTimesAndPermissions) {
    const std::string text = MakeFile("src/c.txt", Compressible(), oddSecond_);
    const std::string packed = MakeFile("src/backup.zip", "PK-not-really", oddSecond_);
    const std::string readOnly = MakeFile("src/ro.txt", "keep", oddSecond_);
    ASSERT_TRUE(platform::fs::SetReadOnly(readOnly, true));

    const std::string archive = dir_ / "out.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    EXPECT_EQ(writer.AddFile("a\\b\\c.TXT", text).Code(), kZipOk);
    EXPECT_EQ(writer.AddFile("backup.ZIP", packed).Code(), kZipOk);
    EXPECT_EQ(writer.AddFile("ro.txt", readOnly).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    const test::CommandResult tested = RunCommand("unzip -t " + Quote(archive));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;

    const test::CommandResult info = RunCommand("zipinfo -v " + Quote(archive));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const auto entries = ParseZipinfo(info.output);
    ASSERT_EQ(entries.size(), 3u) << info.output;
    ASSERT_TRUE(entries.count("a/b/c.TXT")) << info.output;
    ASSERT_TRUE(entries.count("backup.ZIP")) << info.output;
    const ZipinfoEntry& c = entries.at("a/b/c.TXT");
    EXPECT_EQ(c.method, "deflated");
    EXPECT_EQ(c.dosTime, "2024 Mar 5 10:00:00");  // local time, two-second resolution
    EXPECT_EQ(c.utLocalTime, "2024 Mar 5 10:00:01 local");
    // Entries and the archive itself are for their owner only, whatever the sources allowed.
    EXPECT_EQ(c.unixAttributes, "-rw-------");
    EXPECT_EQ(entries.at("backup.ZIP").method, "none (stored)");
    EXPECT_EQ(entries.at("ro.txt").unixAttributes, "-r--------");
    EXPECT_EQ(platform::fs::PermissionBits(archive), 0600u);

    // unzip restores the odd second from the extended timestamp too.
    const std::string out = dir_ / "unzipped";
    const test::CommandResult unzipped =
        RunCommand("unzip -q -o " + Quote(archive) + " -d " + Quote(out));
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.output;
    EXPECT_EQ(test::ReadBytes(out + "/a/b/c.TXT"), Compressible());
    EXPECT_EQ(Seconds(test::ModificationTime(out + "/a/b/c.TXT")), Seconds(oddSecond_));
    EXPECT_EQ(platform::fs::PermissionBits(out + "/a/b/c.TXT"), 0600u);
}

TEST_F(ZipArchiveTest, NonAsciiNameIsStoredAsUtf8WithItsFlag) {
    const std::string source = MakeFile("src/plain.txt", "x", oddSecond_);
    const std::string archive = dir_ / "names.zip";
    const std::string name =
        "Gr\xC3\xBC\xC3\x9F"
        "e\\\xC3\xA9t\xC3\xA9.txt";  // Grüße\été.txt
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile(name, source).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    const std::string bytes = test::ReadBytes(archive);
    EXPECT_NE(test::Le16(bytes, 6) & 0x0800u, 0u) << "local header UTF-8 flag";
    const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    EXPECT_NE(test::Le16(bytes, central + 8) & 0x0800u, 0u) << "central UTF-8 flag";

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    EXPECT_EQ(reader.Entry(0)->name,
              "Gr\xC3\xBC\xC3\x9F"
              "e/\xC3\xA9t\xC3\xA9.txt");

    const test::CommandResult listed = RunCommand("unzip -Z1 " + Quote(archive));
    EXPECT_NE(listed.output.find("Gr\xC3\xBC\xC3\x9F"
                                 "e/\xC3\xA9t\xC3\xA9.txt"),
              std::string::npos)
        << listed.output;
}

TEST_F(ZipArchiveTest, RoundTripKeepsContentTimesAndReadOnlyFlag) {
    std::string binary(100000, '\0');
    std::mt19937 random(1);
    for (char& ch : binary) {
        ch = static_cast<char>(random());
    }
    struct Case {
        std::string entry;
        std::string content;
        bool readOnly;
    };
    const std::vector<Case> cases = {
        {"text.txt", Compressible(), false},
        {"sub\\ro.txt", "read only", true},
        {"empty.dat", "", false},
        {"noise.bin", binary, false},  // incompressible, more than one 16 KiB piece
        {"noise.gz", binary, true},    // stored
    };
    const std::string archive = dir_ / "round.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string src = MakeFile("src/" + std::to_string(i), cases[i].content, oddSecond_);
        ASSERT_TRUE(platform::fs::SetReadOnly(src, cases[i].readOnly));
        ASSERT_EQ(writer.AddFile(cases[i].entry, src).Code(), kZipOk) << cases[i].entry;
    }
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto info = reader.Entry(static_cast<int>(i));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->index, static_cast<int>(i));
        EXPECT_EQ(info->name, zip::StoredEntryName(c.entry));
        EXPECT_EQ(info->uncompressedSize, c.content.size());
        EXPECT_EQ((info->attributes & kZipAttrReadOnly) != 0, c.readOnly) << c.entry;
        EXPECT_EQ((info->attributes & kZipAttrFolder), 0u);
        EXPECT_EQ(Seconds(info->modificationTime), Seconds(oddSecond_));

        // Into folders that do not exist yet.
        const std::string target = dir_ / ("out/deep/" + std::to_string(i));
        ASSERT_EQ(reader.Extract(static_cast<int>(i), target).Code(), kZipOk) << c.entry;
        EXPECT_EQ(test::ReadBytes(target), c.content) << c.entry;
        EXPECT_EQ(Seconds(test::ModificationTime(target)), Seconds(oddSecond_)) << c.entry;
        EXPECT_EQ(platform::fs::IsReadOnly(target), c.readOnly) << c.entry;
    }
    EXPECT_EQ(reader.Close().Code(), kZipOk);
}

TEST_F(ZipArchiveTest, ExtractReplacesAnExistingReadOnlyFileAndNeverAFolder) {
    const std::string src = MakeFile("src/new.txt", "new content", oddSecond_);
    const std::string archive = dir_ / "one.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("new.txt", src).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    const std::string existing = dir_.Write("target/old.txt", "an older and longer content");
    ASSERT_TRUE(platform::fs::SetReadOnly(existing, true));
    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.Extract(0, existing).Code(), kZipOk);
    EXPECT_EQ(test::ReadBytes(existing), "new content");
    EXPECT_FALSE(platform::fs::IsReadOnly(existing));

    const std::string folder = dir_ / "target/afolder";
    ASSERT_TRUE(platform::fs::CreateFolderPath(folder));
    EXPECT_NE(reader.Extract(0, folder).Code(), kZipOk);
    EXPECT_TRUE(platform::fs::IsFolder(folder));
}

TEST_F(ZipArchiveTest, ReadsAndExtractsWhatZipMade) {
    MakeFile("data/text.txt", Compressible(), oddSecond_);
    const std::string ro = MakeFile("data/sub/ro.txt", "read only", Local(2023, 12, 24, 18, 30, 7));
    ASSERT_TRUE(platform::fs::SetReadOnly(ro, true));
    MakeFile("data/sub/empty.txt", "", oddSecond_);

    const std::string archive = dir_ / "made-by-zip.zip";
    const test::CommandResult made =
        RunCommand("cd " + Quote(dir_.path()) + " && zip -q -r " + Quote(archive) + " data");
    ASSERT_EQ(made.exitCode, 0) << made.output;

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    std::map<std::string, ZipEntryInfo> byName;
    for (int i = 0; i < reader.EntryCount(); ++i) {
        const auto info = reader.Entry(i);
        ASSERT_TRUE(info);
        byName[info->name] = *info;
    }
    ASSERT_EQ(byName.size(), 5u);  // data/, data/sub/ and three files
    EXPECT_NE(byName["data/"].attributes & kZipAttrFolder, 0u);
    EXPECT_NE(byName["data/sub/"].attributes & kZipAttrFolder, 0u);
    EXPECT_EQ(byName["data/text.txt"].attributes & kZipAttrFolder, 0u);
    EXPECT_NE(byName["data/sub/ro.txt"].attributes & kZipAttrReadOnly, 0u);
    EXPECT_EQ(byName["data/text.txt"].attributes & kZipAttrReadOnly, 0u);

    const std::string out = dir_ / "out";
    for (const auto& [name, info] : byName) {
        ASSERT_EQ(reader.Extract(info.index, out + "/" + name).Code(), kZipOk) << name;
    }
    EXPECT_TRUE(platform::fs::IsFolder(out + "/data/sub"));
    EXPECT_EQ(test::ReadBytes(out + "/data/text.txt"), Compressible());
    EXPECT_EQ(test::ReadBytes(out + "/data/sub/ro.txt"), "read only");
    EXPECT_EQ(platform::fs::Length(out + "/data/sub/empty.txt"), 0);
    EXPECT_TRUE(platform::fs::IsReadOnly(out + "/data/sub/ro.txt"));
    EXPECT_EQ(Seconds(test::ModificationTime(out + "/data/text.txt")), Seconds(oddSecond_));
    EXPECT_EQ(Seconds(test::ModificationTime(out + "/data/sub/ro.txt")),
              Seconds(Local(2023, 12, 24, 18, 30, 7)));
}

TEST_F(ZipArchiveTest, WithoutExtendedTimestampTheDosTimeIsReadAsLocalTime) {
    // An even second, so that the DOS field holds the time exactly.
    const platform::FileTime evenSecond = Local(2024, 7, 1, 9, 15, 4);
    MakeFile("plain.txt", "dos time only", evenSecond);
    const std::string archive = dir_ / "no-extra.zip";
    const test::CommandResult made =
        RunCommand("cd " + Quote(dir_.path()) + " && zip -q -X " + Quote(archive) + " plain.txt");
    ASSERT_EQ(made.exitCode, 0) << made.output;

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    const auto info = reader.Entry(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(Seconds(info->modificationTime), Seconds(evenSecond));
    EXPECT_EQ(info->accessTime, info->modificationTime);
    EXPECT_EQ(info->creationTime, info->modificationTime);
    const std::string target = dir_ / "out.txt";
    ASSERT_EQ(reader.Extract(0, target).Code(), kZipOk);
    EXPECT_EQ(Seconds(test::ModificationTime(target)), Seconds(evenSecond));
}

TEST_F(ZipArchiveTest, MissingSourceFailsButKeepsTheArchiveComplete) {
    const std::string good = MakeFile("good.txt", "good", oddSecond_);
    const std::string archive = dir_ / "partial.zip";
    ZipArchiveWriter writer;
    EXPECT_EQ(writer.AddFile("x", good).Code(), kZipNotOpen);
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    EXPECT_EQ(writer.Create(archive).Code(), kZipAlreadyOpen);
    ASSERT_EQ(writer.AddFile("good.txt", good).Code(), kZipOk);
    EXPECT_EQ(writer.AddFile("missing.txt", dir_ / "missing.txt").Code(), kZipSourceFailed);
    EXPECT_EQ(writer.AddFile("", good).Code(), kZipBadName);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    EXPECT_EQ(writer.Close().Code(), kZipNotOpen);

    EXPECT_EQ(RunCommand("unzip -t " + Quote(archive)).exitCode, 0);
    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    EXPECT_EQ(reader.Entry(0)->name, "good.txt");

    ZipArchiveWriter nowhere;
    EXPECT_EQ(nowhere.Create(dir_ / "no/such/folder/a.zip").Code(), kZipOpenFailed);
    EXPECT_FALSE(nowhere.IsOpen());
}

TEST_F(ZipArchiveTest, FailuresArriveWithCodeErrnoAndText) {
    const std::string archive = dir_ / "a.zip";
    const std::string missing = dir_ / "missing.txt";
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.Create(archive).Ok());
    const Status source = writer.AddFile("missing.txt", missing);
    EXPECT_FALSE(source.Ok());
    EXPECT_EQ(source.Code(), kZipSourceFailed);
    EXPECT_EQ(source.Errno(), ENOENT);
    EXPECT_NE(source.Message().find("'" + missing + "'"), std::string::npos) << source;
    ASSERT_TRUE(writer.Close().Ok());

    ZipArchiveReader reader;
    const Status open = reader.Open(dir_ / "none.zip");
    EXPECT_EQ(open.Code(), kZipOpenFailed);
    EXPECT_NE(open.Message().find("none.zip"), std::string::npos) << open;
}

TEST_F(ZipArchiveTest, AnArchiveOfNoEntriesOpensEmpty) {
    const std::string ours = dir_ / "empty.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(ours).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    const std::string theirs = dir_ / "theirs.zip";
    ASSERT_EQ(RunCommand("cd " + Quote(dir_.path()) +
                         " && printf 'x' > x && zip -q theirs.zip x && zip -q -d theirs.zip x")
                  .exitCode,
              0);
    for (const std::string& archive : {ours, theirs}) {
        ZipArchiveReader reader;
        ASSERT_EQ(reader.Open(archive).Code(), kZipOk) << archive;
        EXPECT_EQ(reader.EntryCount(), 0);
        EXPECT_FALSE(reader.Entry(0));
    }
    // An end record followed by stray bytes is no archive.
    const std::string bytes = dir_.Read("empty.zip");
    ASSERT_EQ(bytes.size(), 22u);
    const std::string trailing = dir_.Write("trailing.zip", bytes + "junk");
    ZipArchiveReader reader;
    EXPECT_NE(reader.Open(trailing).Code(), kZipOk);
}

TEST_F(ZipArchiveTest, DestructorFinishesAnOpenArchive) {
    const std::string src = MakeFile("a.txt", "a", oddSecond_);
    const std::string archive = dir_ / "dtor.zip";
    {
        ZipArchiveWriter writer;
        ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
        ASSERT_EQ(writer.AddFile("a.txt", src).Code(), kZipOk);
    }
    EXPECT_EQ(RunCommand("unzip -t " + Quote(archive)).exitCode, 0);
}

TEST_F(ZipArchiveTest, ReaderOnNothingOpenAndBadIndexes) {
    ZipArchiveReader reader;
    EXPECT_EQ(reader.EntryCount(), 0);
    EXPECT_FALSE(reader.Entry(0));
    EXPECT_EQ(reader.Extract(0, dir_ / "x").Code(), kZipNotOpen);
    EXPECT_EQ(reader.Close().Code(), kZipNotOpen);

    const std::string src = MakeFile("a.txt", "a", oddSecond_);
    const std::string archive = dir_ / "one.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("a.txt", src).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    EXPECT_EQ(reader.Open(archive).Code(), kZipAlreadyOpen);
    EXPECT_FALSE(reader.Entry(-1));
    EXPECT_FALSE(reader.Entry(1));
    EXPECT_EQ(reader.Extract(1, dir_ / "x").Code(), kZipBadIndex);
    EXPECT_EQ(reader.Extract(-1, dir_ / "x").Code(), kZipBadIndex);
    EXPECT_FALSE(platform::fs::Exists(dir_ / "x"));
}

// Damaged archives: each case either fails to open or fails to extract, and never crashes.
TEST_F(ZipArchiveTest, DamagedAndTruncatedArchivesFailCleanly) {
    const std::string deflatedSrc = MakeFile("src/text.txt", Compressible(), oddSecond_);
    const std::string storedSrc = MakeFile("src/data.gz", Compressible(), oddSecond_);
    auto makeArchive = [&](const std::string& name, const std::string& src) {
        const std::string path = dir_ / name;
        ZipArchiveWriter writer;
        EXPECT_EQ(writer.Create(path).Code(), kZipOk);
        EXPECT_EQ(
            writer
                .AddFile(zip::StoredEntryName(name) + ".entry" + (src == storedSrc ? ".gz" : ""),
                         src)
                .Code(),
            kZipOk);
        EXPECT_EQ(writer.Close().Code(), kZipOk);
        return test::ReadBytes(path);
    };
    const std::string deflated = makeArchive("deflated.zip", deflatedSrc);
    const std::string stored = makeArchive("stored.zip", storedSrc);
    const std::size_t deflatedData = test::FirstEntryDataOffset(deflated);
    const std::size_t storedData = test::FirstEntryDataOffset(stored);

    auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    struct Case {
        std::string what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"text", "this is not an archive at all, just some words"},
        {"truncated to half", deflated.substr(0, deflated.size() / 2)},
        {"end record cut", deflated.substr(0, deflated.size() - 10)},
        {"central directory cut", deflated.substr(0, deflated.size() - 30)},
        {"cut inside the data",
         deflated.substr(0, deflatedData + 20) + deflated.substr(deflated.size() - 22 - 80)},
        {"deflated data damaged", flipped(deflated, deflatedData + 10)},
        {"deflated data damaged at its end", flipped(deflated, deflatedData + 100)},
        {"stored data damaged", flipped(stored, storedData + 5)},
        {"local header damaged", flipped(deflated, 1)},
        {"central directory damaged",
         flipped(deflated, deflated.rfind(std::string("PK\x01\x02", 4)))},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ / "damaged.zip";
        test::WriteBytes(path, c.bytes);
        ZipArchiveReader reader;
        if (reader.Open(path).Code() != kZipOk) {
            EXPECT_EQ(reader.EntryCount(), 0) << c.what;
            continue;
        }
        bool failed = reader.EntryCount() == 0;
        for (int i = 0; i < reader.EntryCount(); ++i) {
            (void)reader.Entry(i);
            failed = failed || reader.Extract(i, dir_ / "out.txt").Code() != kZipOk;
        }
        EXPECT_TRUE(failed) << c.what;
    }

    ZipArchiveReader missing;
    EXPECT_EQ(missing.Open(dir_ / "missing.zip").Code(), kZipOpenFailed);
}

// Random damage to a small archive: whatever comes out, nothing crashes and any extraction
// that reports success matches the original content.
TEST_F(ZipArchiveTest, RandomDamageNeverCrashes) {
    const std::string content = Compressible();
    const std::string src = MakeFile("src.txt", content, oddSecond_);
    const std::string path = dir_ / "fuzz.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(path).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("src.txt", src).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);
    const std::string original = test::ReadBytes(path);

    std::mt19937 random(42);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        test::WriteBytes(path, bytes);
        ZipArchiveReader reader;
        if (reader.Open(path).Code() != kZipOk) {
            continue;
        }
        for (int i = 0; i < reader.EntryCount(); ++i) {
            const auto info = reader.Entry(i);
            const std::string target = dir_ / "fuzz-out.txt";
            if (reader.Extract(i, target).Code() == kZipOk && info &&
                (info->attributes & kZipAttrFolder) == 0) {
                // A flip in a name, time or attribute is harmless; the data is CRC-checked.
                EXPECT_EQ(test::ReadBytes(target), content) << "round " << round;
            }
            std::error_code ec;
            std::filesystem::remove_all(target, ec);
        }
    }
}

// Four GiB of zeros deflate to a few MB, but deflating and inflating them takes well over ten
// seconds (and the extraction needs 4 GiB of disk); run with QB_SLOW_TESTS=1.
TEST_F(ZipArchiveTest, SlowLargeFileGetsZip64) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    const std::string big = dir_ / "big.bin";
    { std::ofstream(big, std::ios::binary); }
    std::filesystem::resize_file(big, 4ull << 30);  // sparse
    const std::string archive = dir_ / "big.zip";
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive).Code(), kZipOk);
    ASSERT_EQ(writer.AddFile("big.bin", big).Code(), kZipOk);
    ASSERT_EQ(writer.Close().Code(), kZipOk);

    ZipArchiveReader reader;
    ASSERT_EQ(reader.Open(archive).Code(), kZipOk);
    ASSERT_EQ(reader.EntryCount(), 1);
    EXPECT_EQ(reader.Entry(0)->uncompressedSize, 4ull << 30);
    const test::CommandResult info = RunCommand("zipinfo -v " + Quote(archive));
    EXPECT_NE(info.output.find("uncompressed size:                              4294967296"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("ID 0x0001 (PKWARE 64-bit sizes)"), std::string::npos)
        << info.output;

    // The reader takes the zip64 sizes for the data as well: the whole 4 GiB come out and pass
    // the size and CRC checks.
    const std::string out = dir_ / "big.out";
    ASSERT_EQ(reader.Extract(0, out).Code(), kZipOk);
    EXPECT_EQ(platform::fs::Length(out), static_cast<std::int64_t>(4ull << 30));
}

}  // namespace
}  // namespace quillbox
