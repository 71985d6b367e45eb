// The local result after a cycle: the scan with the steps' changes applied, the files that came
// to be in their folders, the last change of a file winning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scan/LocalChanges.h"
#include "client/scan/LocalResultWriter.h"
#include "client/scan/ScanResultIndex.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

using Kind = LocalChanges::Kind;

// "Folder: name time, name time" per folder element of a written result.
std::vector<std::string> Read(const std::string& path) {
    ScanResultIndex index;
    EXPECT_TRUE(index.Load(path));
    std::vector<std::string> out;
    for (const ScanFolder& folder : index.Folders()) {
        std::string line = folder.name + ":";
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = index.Files()[folder.firstFile + i];
            line += " " + std::string(index.Name(f)) + " " + std::to_string(f.time);
        }
        out.push_back(line);
    }
    return out;
}

class LocalResultWriterTest : public ::testing::Test {
  protected:
    LocalResultWriterTest() {
        scan_.AddFolder("A");
        scan_.AddFile("a", 1);
        scan_.AddFile("b", 2);
        scan_.AddFolder("B");
        scan_.AddFile("c", 3);
        scan_.AddFolder("C");
        scan_.AddFile("d", 4);
        scan_.Finish();
    }
    quillbox::test::TempDir dir_;
    std::string path_ = dir_ / "Scanresult_P.xml";
    ScanResultIndex scan_;
};

TEST_F(LocalResultWriterTest, ChangesApplyToTheScanAndNewFilesJoinTheirFolders) {
    // Names from other indexes than the scan: equal text is the same file. New folders come in
    // the order of their first new file that stays (x was added again later).
    const std::string folders = "ANM";
    const std::string_view a = std::string_view(folders).substr(0, 1);
    const std::string_view n = std::string_view(folders).substr(1, 1);
    const std::string_view m = std::string_view(folders).substr(2, 1);
    LocalChanges changes;
    changes.Reserve(4);  // more than reserved is fine
    changes.Record(a, "a", Kind::Time, 10);
    changes.Record("B", "c", Kind::Removed);
    changes.Record(n, "x", Kind::Added, 6);
    changes.Record(a, "new", Kind::Added, 5);
    changes.Record(m, "y", Kind::Added, 7);
    changes.Record(n, "z", Kind::Added, 8);
    changes.Record(n, "x", Kind::Added, 9);     // the last change of a file counts
    changes.Record("Q", "q", Kind::Added, 11);  // added, then removed again
    changes.Record("Q", "q", Kind::Removed);
    changes.Record("C", "d", Kind::Time, 12);  // changed, then removed
    changes.Record("C", "d", Kind::Removed);
    ASSERT_TRUE(WriteLocalResult(path_, scan_, &changes));
    EXPECT_EQ(Read(path_), (std::vector<std::string>{"A: a 10 b 2 new 5", "M: y 7", "N: z 8 x 9"}));
    EXPECT_EQ(changes.Of("A", "a")->time, 10u);
    EXPECT_EQ(changes.Of("C", "d")->kind, Kind::Removed);
    EXPECT_FALSE(changes.Of("N", "x"));  // added: not a file the scan listed
    EXPECT_FALSE(changes.Of("A", "b"));

    ASSERT_TRUE(WriteLocalResult(path_, scan_));
    EXPECT_EQ(Read(path_), (std::vector<std::string>{"A: a 1 b 2", "B: c 3", "C: d 4"}));
}

TEST_F(LocalResultWriterTest, AFirstDownloadOfManyFilesKeepsEveryOneInOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back("f" + std::to_string(i));
    }
    LocalChanges changes;
    std::string expectedBig = "Big:";
    std::string expectedA = "A: a 1 b 2";
    for (int i = 0; i < 5000; ++i) {
        const bool big = i % 3 != 0;
        changes.Record(big ? "Big" : "A", names[static_cast<std::size_t>(i)], Kind::Added,
                       static_cast<std::uint64_t>(i));
        (big ? expectedBig : expectedA) +=
            " " + names[static_cast<std::size_t>(i)] + " " + std::to_string(i);
    }
    ASSERT_TRUE(WriteLocalResult(path_, scan_, &changes));
    EXPECT_EQ(Read(path_), (std::vector<std::string>{expectedA, "B: c 3", "C: d 4", expectedBig}));
    EXPECT_EQ(changes.Added().size(), 5000u);
}

}  // namespace
}  // namespace quillbox::client
