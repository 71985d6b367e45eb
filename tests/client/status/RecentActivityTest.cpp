// The recent activity: read back as written whatever the names hold, at most kKept entries with
// numbers that go on growing, lines that cannot be read left out, and the conflict balloon's
// text.
#include "client/status/RecentActivity.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quillbox::client {
namespace {

ActivityEntry Entry(ActivityKind kind, std::string file, std::string note = {}) {
    ActivityEntry e;
    e.time = "2024-05-01 12:00:03";
    e.kind = kind;
    e.path = "/home/anna/" + file;
    e.file = std::move(file);
    e.note = std::move(note);
    return e;
}

TEST(RecentActivityTest, ReadBackAsWrittenWithAnyName) {
    test::TempDir dir;
    RecentActivity activity;
    activity.Add(Entry(ActivityKind::Sent, "A\\tab\there"));
    activity.Add(Entry(ActivityKind::Received, "A\\line\nbreak and back\\slash"));
    activity.Add(Entry(ActivityKind::DeletedHere, "RootFolder\\x"));
    activity.Add(Entry(ActivityKind::DeletedOnServer, "B\\y"));
    activity.Add(Entry(ActivityKind::Conflict, "B\\z", "kept as /home/anna/B/z (conflict)"));
    const std::string path = dir / "Activity_P.txt";
    ASSERT_TRUE(activity.Write(path));
    const RecentActivity back = RecentActivity::Read(path);
    ASSERT_EQ(back.Entries().size(), 5u);
    EXPECT_TRUE(
        std::equal(back.Entries().begin(), back.Entries().end(), activity.Entries().begin()));
    EXPECT_EQ(back.LastNumber(), 5u);
    EXPECT_EQ(ActivityWord(back.Entries()[3].kind), "deleted on server");

    // Lines that cannot be read, or that number backwards, are left out; the rest stay.
    const RecentActivity mixed = RecentActivity::Parse(
        "junk\n3\tT\tsent\tf\tp\t\n2\tT\tsent\tf\tp\t\n"
        "4\tT\tno such kind\tf\tp\t\n5\tT\treceived\tg\tq\tnote\n");
    ASSERT_EQ(mixed.Entries().size(), 2u);
    EXPECT_EQ(mixed.Entries()[0].number, 3u);
    EXPECT_EQ(mixed.Entries()[1].file, "g");
    EXPECT_EQ(RecentActivity::Read(dir / "missing").Entries().size(), 0u);
}

TEST(RecentActivityTest, KeepsTheLastEntriesAndNumbersOn) {
    RecentActivity activity;
    for (std::size_t i = 0; i < RecentActivity::kKept + 7; ++i) {
        activity.Add(Entry(ActivityKind::Sent, "f" + std::to_string(i)));
    }
    ASSERT_EQ(activity.Entries().size(), RecentActivity::kKept);
    EXPECT_EQ(activity.Entries().front().file, "f7");
    EXPECT_EQ(activity.LastNumber(), RecentActivity::kKept + 7);
    RecentActivity again = RecentActivity::Parse(activity.Format());
    again.Add(Entry(ActivityKind::Received, "next"));
    EXPECT_EQ(again.LastNumber(), RecentActivity::kKept + 8);
}

TEST(RecentActivityTest, TheConflictBalloonNamesTheProjectAndBothCopies) {
    const ActivityEntry c = Entry(ActivityKind::Conflict, "Docs\\plan.txt",
                                  "/home/anna/Docs/plan.txt was changed here and on the server; "
                                  "the server's newer copy replaced it, and the local copy is "
                                  "kept as /home/anna/.quillbox/Versions/Handbook/Docs/plan.txt.");
    EXPECT_EQ(ConflictBalloonText("Handbook", c),
              "Conflict in project Handbook: /home/anna/Docs/plan.txt was changed here and on the "
              "server; the server's newer copy replaced it, and the local copy is kept as "
              "/home/anna/.quillbox/Versions/Handbook/Docs/plan.txt.");
}

}  // namespace
}  // namespace quillbox::client
