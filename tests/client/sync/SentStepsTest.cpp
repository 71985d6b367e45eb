// The server steps a listing does not show yet: applied while the listing still shows their
// file as the listing before did, dropped once it shows the step or another change; kept in
// their file between cycles.
#include <gtest/gtest.h>

#include "client/sync/SentSteps.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using support::F;
using Docs = std::vector<support::FolderRow>;
constexpr std::uint64_t T = 133000000000000000ull;

class SentStepsTest : public ::testing::Test {
  protected:
    ScanResultIndex Load(const std::string& name, const Docs& docs) {
        EXPECT_TRUE(support::WriteScanResult(dir_ / name, docs));
        ScanResultIndex index;
        EXPECT_TRUE(index.Load(dir_ / name));
        return index;
    }
    quillbox::test::TempDir dir_;
};

// The listing before read holding only the steps' files catches the listing up the same way.
TEST_F(SentStepsTest, TheListingBeforeIsNeededOnlyForTheStepsFiles) {
    const Docs before = {{"A", {F("up", T), F("x", T), F("gone", T)}}, {"B", {F("up", T)}}};
    const ScanResultIndex now =
        Load("s.xml", {{"A", {F("up", T), F("x", T + 1), F("gone", T)}}, {"B", {F("up", T)}}});
    const std::vector<SentStep> sent = {{"A", "up", false, T - 5}, {"A", "gone", true, 0}};
    const ScanResultIndex whole = Load("b.xml", before);
    ScanResultIndex stepsOnly;
    const auto wanted = StepFiles(sent);
    ASSERT_TRUE(stepsOnly.Load(dir_ / "b.xml", ScanResultIndex::Lookups::Times, &wanted));
    EXPECT_FALSE(stepsOnly.FindTime("B", "up"));  // left out as it was read
    std::vector<SentStep> pending, pendingToo;
    const auto expected = ApplySentSteps(now, &whole, sent, pending);
    const auto applied = ApplySentSteps(now, &stepsOnly, sent, pendingToo);
    ASSERT_TRUE(expected && applied);
    for (const auto& [folder, file] :
         {std::pair{"A", "up"}, {"A", "x"}, {"A", "gone"}, {"B", "up"}}) {
        EXPECT_EQ(applied->FindTime(folder, file), expected->FindTime(folder, file)) << file;
    }
    EXPECT_EQ(pendingToo.size(), pending.size());
}

TEST_F(SentStepsTest, AStepIsAppliedOnlyWhileTheListingStillShowsTheFileAsBefore) {
    const ScanResultIndex before =
        Load("b.xml", {{"A", {F("up", T), F("gone", T), F("caught", T), F("other", T)}}});
    const ScanResultIndex now =
        Load("s.xml", {{"A", {F("up", T), F("gone", T), F("caught", T - 7), F("other", T + 9)}}});
    const std::vector<SentStep> sent = {{"A", "up", false, T - 5},
                                        {"A", "gone", true, 0},
                                        {"A", "caught", false, T - 7},  // listed already
                                        {"A", "other", false, T - 3},   // changed since
                                        {"B", "new", false, T - 1}};    // not listed yet
    std::vector<SentStep> pending;
    const auto applied = ApplySentSteps(now, &before, sent, pending);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->FindTime("A", "up"), T - 5);
    EXPECT_FALSE(applied->FindTime("A", "gone"));
    EXPECT_EQ(applied->FindTime("A", "caught"), T - 7);
    EXPECT_EQ(applied->FindTime("A", "other"), T + 9);
    EXPECT_EQ(applied->FindTime("B", "new"), T - 1);
    EXPECT_TRUE(applied->Contains("B", "new"));
    std::vector<std::string> names;
    for (const SentStep& s : pending) {
        names.push_back(s.folder + "\\" + s.file);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A\\up", "A\\gone", "B\\new"}));

    const std::string path = dir_ / "Sent_P.txt";
    ASSERT_TRUE(SaveSentSteps(path, pending));
    const std::vector<SentStep> read = LoadSentSteps(path);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].time, T - 5);
    EXPECT_TRUE(read[1].deleted);
    EXPECT_EQ(read[2].folder, "B");
    ASSERT_TRUE(SaveSentSteps(path, {}));
    EXPECT_TRUE(LoadSentSteps(path).empty());
}

}  // namespace
}  // namespace quillbox::client
