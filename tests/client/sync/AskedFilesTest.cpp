// The decision that reads of the results before only the files it asks about gives the plan of
// the decision over the whole results, and leaves the baselines of its steps as they were: over
// seeded random results of both sides and both cycles, with the odd cases among them (invisible
// and read-only folders, incomplete and repeated file elements, unsafe and filtered names).
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "client/sync/AskedFiles.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using support::FileRow;
using support::FolderRow;
using Docs = std::vector<FolderRow>;

constexpr std::uint64_t T = 133000000000000000ull;

class Draw {
  public:
    explicit Draw(unsigned seed) : random_(seed) {}
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // One side's result: most files of the common pool, at one of a few times.
    Docs Result(bool server) {
        static const char* const kFolders[] = {"RootFolder", "A", "A\\B", "C", "..", "Temp"};
        static const char* const kFiles[] = {"a", "b", "c.bak", "~s", "d", "e", "x:y", "f"};
        Docs out;
        for (const char* folder : kFolders) {
            if (Chance(15)) {
                continue;
            }
            FolderRow row{folder, {}, server && Chance(10)};
            const bool writable = !server || !Chance(20);
            for (const char* file : kFiles) {
                if (Chance(25)) {
                    continue;
                }
                row.files.push_back(
                    support::F(file, T + static_cast<std::uint64_t>(Pick(3)), writable));
                if (Chance(5)) {
                    row.files.back().high.clear();  // incomplete
                }
                if (Chance(5)) {
                    row.files.push_back(row.files.back());  // repeated
                    row.files.back().low = std::to_string(Pick(3) + 1);
                }
            }
            out.push_back(std::move(row));
            if (Chance(5)) {
                out.push_back(out.back());  // a folder element twice
            }
        }
        return out;
    }

  private:
    std::mt19937 random_;
};

std::string Describe(const SyncPlan& plan) {
    std::ostringstream out;
    for (const auto* actions : {&plan.serverFiles, &plan.clientFiles}) {
        for (const SyncAction& a : *actions) {
            out << static_cast<int>(a.step) << ' ' << a.folder << '\\' << a.file << ' ' << a.time
                << (a.conflict ? " conflict" : "") << (a.older ? " older" : "")
                << (a.write ? " write" : "") << '\n';
        }
        out << "--\n";
    }
    return out.str();
}

TEST(AskedFilesTest, ThePlanAndTheBaselinesAreThoseOfTheWholeResults) {
    test::TempDir dir;
    const std::vector<std::string> folderFilters{"Temp"}, fileFilters{".bak"}, none;
    const std::vector<std::string> unlisted{"C"};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Draw draw(seed);
        const std::string s = dir / "s.xml", c = dir / "c.xml";
        const std::string sb = dir / "sb.xml", cb = dir / "cb.xml";
        ASSERT_TRUE(support::WriteScanResult(s, draw.Result(true)));
        ASSERT_TRUE(support::WriteScanResult(c, draw.Result(false)));
        // A first cycle has no results before.
        const bool before = seed % 10 != 0;
        std::filesystem::remove(sb);
        std::filesystem::remove(cb);
        if (before) {
            ASSERT_TRUE(support::WriteScanResult(sb, draw.Result(true)));
            ASSERT_TRUE(support::WriteScanResult(cb, draw.Result(false)));
        }
        ScanResultIndex server, client;
        ASSERT_TRUE(server.Load(s, ScanResultIndex::Lookups::Names));
        ASSERT_TRUE(client.Load(c, ScanResultIndex::Lookups::Times));
        const std::vector<std::string>& unlistedHere = seed % 3 == 0 ? unlisted : none;

        LazyScanResult wholeSb(sb, ScanResultIndex::Lookups::Names);
        LazyScanResult wholeCb(cb, ScanResultIndex::Lookups::Times);
        const SyncPlan expected = DecideSync(
            {server, client, &wholeSb, &wholeCb, folderFilters, fileFilters, &unlistedHere});
        LazyScanResult partSb(sb, ScanResultIndex::Lookups::Names);
        LazyScanResult partCb(cb, ScanResultIndex::Lookups::Times);
        const SyncPlan plan = DecideSyncReadingLess(
            {server, client, &partSb, &partCb, folderFilters, fileFilters, &unlistedHere});
        ASSERT_EQ(Describe(plan), Describe(expected)) << "seed " << seed;

        // The baselines kept for steps that do not settle are C' times of the plan's files.
        const ScanResultIndex* whole = wholeCb.Get();
        const ScanResultIndex* part = partCb.Get();
        ASSERT_EQ(part == nullptr, whole == nullptr) << "seed " << seed;
        for (const auto* actions : {&plan.serverFiles, &plan.clientFiles}) {
            for (const SyncAction& a : *actions) {
                if (whole != nullptr && a.step != SyncStep::FolderDone) {
                    EXPECT_EQ(part->FindTime(a.folder, a.file), whole->FindTime(a.folder, a.file))
                        << "seed " << seed << ": " << a.folder << '\\' << a.file;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillbox::client
