// The deletion guard: how MaxDeletionsPerCycle is read, which plans it refuses on which side,
// and what its refusal tells the user.
#include <gtest/gtest.h>

#include "client/sync/DeletionGuard.h"

namespace quillbox::client {
namespace {

struct GuardCase {
    const char* setting;
    DeletionCounts planned;
    std::size_t serverFiles, localFiles;
    bool refused;
};

TEST(DeletionGuardTest, RefusesAPlanWhoseDeletionsOnEitherSideExceedTheLimit) {
    const GuardCase cases[] = {
        {"", {100000, 100000}, 1, 1, false},  // off
        {"3", {3, 3}, 10, 10, false},         // at the limit
        {"3", {4, 0}, 10, 10, true},
        {"3", {0, 4}, 10, 10, true},
        {"0", {1, 0}, 10, 10, true},
        {"0", {0, 0}, 10, 10, false},
        {"10%", {4, 0}, 40, 0, false},  // 10% of 40
        {"10%", {5, 0}, 40, 0, true},
        {"10%", {0, 2}, 40, 25, false},  // a side's own files: 10% of 25 rounds down to 2
        {"10%", {0, 3}, 40, 25, true},
        {"10%", {1, 0}, 5, 5, true},  // one of five is more than a tenth
        {"100%", {40, 40}, 40, 40, false},
        {"250%", {40, 0}, 40, 0, false},
        {"0%", {1, 0}, 40, 40, true},
        {"99999999999999999999999", {100000, 0}, 1, 1, false},  // saturates instead of wrapping
        // Not readable: no deletion at all, but a plan without deletions still runs.
        {"ten", {1, 0}, 10, 10, true},
        {" 5", {1, 0}, 10, 10, true},
        {"5 %", {1, 0}, 10, 10, true},
        {"-1", {1, 0}, 10, 10, true},
        {"%", {1, 0}, 10, 10, true},
        {"ten", {0, 0}, 10, 10, false},
    };
    for (const GuardCase& c : cases) {
        const DeletionLimit limit(c.setting);
        EXPECT_EQ(limit.Refusal(c.planned, c.serverFiles, c.localFiles).has_value(), c.refused)
            << "'" << c.setting << "' " << c.planned.onServer << "/" << c.planned.here;
        EXPECT_EQ(limit.Active(), c.setting[0] != '\0') << c.setting;
    }
}

TEST(DeletionGuardTest, TheRefusalSaysHowManyDeletionsWerePlannedAndWhatTheLimitAllows) {
    const auto count = DeletionLimit("2").Refusal({7, 1}, 10, 10);
    ASSERT_TRUE(count);
    EXPECT_NE(count->find("deletes 7 files on the server and 1 here"), std::string::npos);
    EXPECT_NE(count->find("at most 2 files on either side"), std::string::npos);

    const auto share = DeletionLimit("10%").Refusal({5, 0}, 40, 12);
    ASSERT_TRUE(share);
    EXPECT_NE(share->find("10%: at most 4 of the 40 files on the server, 1 of the 12 files here"),
              std::string::npos)
        << *share;

    const auto typo = DeletionLimit("10 percent").Refusal({1, 0}, 40, 12);
    ASSERT_TRUE(typo);
    EXPECT_NE(typo->find("'10 percent' is neither a number of files nor a percentage"),
              std::string::npos)
        << *typo;
}

TEST(DeletionGuardTest, CountsTheDeletionsOfBothPhases) {
    SyncPlan plan;
    plan.serverFiles = {{SyncStep::DeleteOnServer, "A", "a"},
                        {SyncStep::Download, "A", "b"},
                        {SyncStep::DeleteOnServer, "A", "c"},
                        {SyncStep::FolderDone, "A", {}}};
    plan.clientFiles = {{SyncStep::DeleteLocally, "B", "d"},
                        {SyncStep::ResendChanged, "B", "e"},
                        {SyncStep::Upload, "B", "f"}};
    const DeletionCounts counts = CountDeletions(plan);
    EXPECT_EQ(counts.onServer, 2u);
    EXPECT_EQ(counts.here, 1u);
}

}  // namespace
}  // namespace quillbox::client
