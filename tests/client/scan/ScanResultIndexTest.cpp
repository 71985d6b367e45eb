// The compact index of a scan result gives the answers of a first-match walk of the document.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/scan/ScanResultIndex.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using support::F;
using support::FileRow;
using support::FolderRow;

class ScanResultIndexTest : public ::testing::Test {
  protected:
    ScanResultIndex Index(const std::vector<FolderRow>& folders) {
        const std::string path = dir_ / "r.xml";
        EXPECT_TRUE(support::WriteScanResult(path, folders));
        ScanResultIndex index;
        EXPECT_TRUE(index.Load(path));
        return index;
    }
    quillbox::test::TempDir dir_;
};

TEST_F(ScanResultIndexTest, TheFirstMatchingElementWins) {
    ScanResultIndex index = Index({{"A", {F("x", 1), F("x", 2)}}, {"A", {F("x", 3), F("y", 4)}}});
    EXPECT_EQ(index.FindTime("A", "x"), 1u);
    EXPECT_EQ(index.FindTime("A", "y"), 4u);  // found in the second element of the same name
    EXPECT_FALSE(index.FindTime("a", "x"));   // case-sensitive
    EXPECT_TRUE(index.Contains("A", "y"));
}

// Names stand one after the other in one block: a lookup matches a whole name only, never a
// part of one or a name running into the next.
TEST_F(ScanResultIndexTest, ALookupMatchesWholeNamesOnly) {
    ScanResultIndex index;
    index.AddFolder("A");
    index.AddFile("ab", 1);
    index.AddFile("c", 2);
    index.AddFile("abcd", 3);
    index.Finish();
    const std::string longer = "abcd" + std::string(100, 'x');
    const struct {
        std::string_view name;
        std::optional<std::uint64_t> time;
    } cases[] = {{"ab", 1},
                 {"c", 2},
                 {"abcd", 3},
                 {"a", std::nullopt},
                 {"abc", std::nullopt},
                 {"abcde", std::nullopt},
                 {std::string_view("ab\0c", 4), std::nullopt},
                 {longer, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(index.FindTime("A", c.name), c.time) << c.name;
        EXPECT_EQ(index.Contains("A", c.name), c.time.has_value()) << c.name;
    }
}

TEST_F(ScanResultIndexTest, AnIncompleteFileEndsTheClientSearchButNotTheServerSearch) {
    ScanResultIndex index = Index({{"A", {F("x", 1), FileRow{"half", "5", "", ""}, F("z", 9)}}});
    EXPECT_EQ(index.FindTime("A", "x"), 1u);
    EXPECT_FALSE(index.FindTime("A", "half"));
    EXPECT_FALSE(index.FindTime("A", "z"));
    EXPECT_TRUE(index.Contains("A", "half"));
    EXPECT_TRUE(index.Contains("A", "z"));
    ASSERT_EQ(index.Files().size(), 3u);
    EXPECT_FALSE(index.Files()[1].complete);
}

TEST_F(ScanResultIndexTest, AnEmptyFolderNameEndsTheDocumentAndAnEmptyFileNameTheFolder) {
    ScanResultIndex index = Index({{"A", {F("x", 1), FileRow{"", "1", "1", ""}, F("after", 2)}},
                                   {"", {F("lost", 1)}},
                                   {"B", {F("lost", 1)}}});
    ASSERT_EQ(index.Folders().size(), 1u);
    EXPECT_EQ(index.Folders()[0].fileCount, 1u);
    EXPECT_FALSE(index.Contains("A", "after"));
    EXPECT_FALSE(index.Contains("B", "lost"));
}

TEST_F(ScanResultIndexTest, InvisibleAndWriteAreRead) {
    FolderRow hidden{"H", {}, true};
    ScanResultIndex index =
        Index({{"A", {F("w", 1, true), F("r", 1, false)}},
               hidden,
               {"Odd", {FileRow{"y", "1", "0", "YES"}, FileRow{"n", "1", "0", ""}}}});
    EXPECT_TRUE(index.FolderBlocked("H"));
    EXPECT_FALSE(index.FolderBlocked("A"));
    EXPECT_TRUE(index.Files()[0].write);
    EXPECT_FALSE(index.Files()[1].write);
    EXPECT_TRUE(index.Files()[2].write);
    EXPECT_FALSE(index.Files()[3].write);
    // A folder's Write is that of its first file; a folder without files has none.
    EXPECT_EQ(index.FolderWritable("A"), true);
    EXPECT_EQ(index.FolderWritable("Odd"), true);
    EXPECT_EQ(index.FolderWritable("H"), std::nullopt);
    EXPECT_EQ(index.FolderWritable("Elsewhere"), std::nullopt);
}

TEST_F(ScanResultIndexTest, HalvesAreUnsignedDecimalNumbers) {
    struct Case {
        std::string text;
        std::uint32_t value;
    };
    const Case cases[] = {{"0", 0},
                          {"4294967295", 0xFFFFFFFFu},
                          {"2147483648", 0x80000000u},
                          {"99999999999", 0xFFFFFFFFu},
                          {"12abc", 12},
                          {"abc", 0},
                          {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScanResultIndex::ParseHalf(c.text), c.value) << c.text;
    }
    ScanResultIndex index = Index({{"A", {FileRow{"t", "2147483653", "7", ""}}}});
    EXPECT_EQ(index.FindTime("A", "t"), (std::uint64_t{7} << 32) | 2147483653u);
}

TEST_F(ScanResultIndexTest, AMissingOrBrokenFileDoesNotLoad) {
    ScanResultIndex index;
    EXPECT_FALSE(index.Load(dir_ / "missing.xml"));
    dir_.Write("broken.xml", "<Scanresult><Folder1>");
    EXPECT_FALSE(index.Load(dir_ / "broken.xml"));
    EXPECT_TRUE(index.Folders().empty());
}

}  // namespace
}  // namespace quillbox::client
