// The project thread: its start lines, the requests it serves, and stops that are answered,
// missed or sped up by ServerStopping.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Event.h"
#include "platform/Path.h"
#include "server/model/ScanResultFiles.h"
#include "server/model/ServerStopping.h"
#include "server/projects/ProjectThreadRecord.h"
#include "tests/server/ProjectTestSupport.h"

namespace quillbox::server {
namespace {

using test::LogCapture;
using test::ProjectFixture;

// Holds the thread inside its first request until released.
struct Gate {
    platform::Event entered{platform::Event::ResetMode::Manual};
    platform::Event open{platform::Event::ResetMode::Manual};
    std::atomic<int> calls{0};
};

ProjectThreadOptions GatedOptions(const std::shared_ptr<Gate>& gate, const ServerPaths& folders,
                                  int stopTimeoutMs = 60000) {
    ProjectThreadOptions options;
    options.folders = folders;
    options.stopTimeoutMs = stopTimeoutMs;
    options.onRequest = [gate](bool) {
        if (gate->calls++ == 0) {
            gate->entered.Set();
            gate->open.Wait(-1);
        }
    };
    return options;
}

class ProjectThreadTest : public ::testing::Test {
  protected:
    ProjectThreadTest()
        : f_({{"ann", {"staff"}}, {"bob", {"staff", "viewers"}}}, {"staff", "viewers"}) {
        f_.Project().userPrivileges = false;
        f_.Put("a.txt", "a");
    }
    ~ProjectThreadTest() override { ServerStopping = false; }
    bool ResultExists(int user) const {
        return std::filesystem::exists(
            platform::ToNativePath(ScanResultPath(f_.Folders(), "Demo", f_.User(user).userName)));
    }

    ProjectFixture f_;
};

TEST_F(ProjectThreadTest, StartLinesRequestsAndStop) {
    ProjectThreadOptions options;
    options.folders = f_.Folders();
    {
        ProjectThreadRecord record(options);
        ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), true));
        EXPECT_TRUE(f_.Project().deleteEmptyFolders);
        ASSERT_TRUE(f_.Log().WaitFor("Project thread starting project 'Demo'"));
        record.RequestScan();
        ASSERT_TRUE(f_.Log().WaitFor("project 'Demo' scan successful"));
        EXPECT_TRUE(ResultExists(0));
        EXPECT_TRUE(ResultExists(1));
        record.RequestRightsScan();
        ASSERT_TRUE(f_.Log().WaitFor("project 'Demo' scanning user rights"));
        EXPECT_TRUE(record.Stop());
        EXPECT_FALSE(record.Running());
    }
    const std::vector<std::string> expected = {
        "Starting project 'Demo'; Rootpath: " + f_.Root(),
        "\tGroups: staff, viewers",
        "\tUser: Full ann, Nick: ann, Email:ann@example.org",
        "\t\tUser belongs to groups: staff",
        "\tUser: Full bob, Nick: bob, Email:bob@example.org",
        "\t\tUser belongs to groups: staff, viewers",
        "Project thread starting project 'Demo'",
        "project 'Demo' starts scanning project",
        "project 'Demo': change detected for user ann",
        "project 'Demo': change detected for user bob",
        "project 'Demo' scan successful",
        "project 'Demo' scanning user rights",
        "Project thread terminating at project 'Demo'",
        "project 'Demo' destroyed",
    };
    EXPECT_EQ(f_.Log().Texts(), expected);
}

TEST_F(ProjectThreadTest, AFailedScanIsAWarning) {
    std::filesystem::remove_all(f_.Root());
    ProjectThreadOptions options;
    options.folders = f_.Folders();
    ProjectThreadRecord record(options);
    ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), false));
    record.RequestScan();
    ASSERT_TRUE(f_.Log().WaitFor("project 'Demo' scan failed!"));
    for (const auto& e : f_.Log().Drain()) {
        if (e.text == "project 'Demo' scan failed!") {
            EXPECT_EQ(e.level, kLogWarning);
        }
    }
}

TEST_F(ProjectThreadTest, RequestsWhileBusyCountOnce) {
    auto gate = std::make_shared<Gate>();
    ProjectThreadRecord record(GatedOptions(gate, f_.Folders()));
    ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), false));
    record.RequestScan();
    ASSERT_TRUE(gate->entered.Wait(60000));
    record.RequestScan();
    record.RequestScan();
    record.RequestScan();
    gate->open.Set();
    // Scans come before rights scans, so a third scan would show before this line.
    record.RequestRightsScan();
    ASSERT_TRUE(f_.Log().WaitFor("project 'Demo' scanning user rights"));
    EXPECT_EQ(f_.Log().Count("project 'Demo' starts scanning project"), 2);
    EXPECT_EQ(f_.Log().Count("project 'Demo' scan successful"), 2);
}

TEST_F(ProjectThreadTest, AThreadThatMissesTheStopLimitKeepsItsProjectUntilItEnds) {
    LogCapture log;
    auto gate = std::make_shared<Gate>();
    {
        // Only the record (and its thread) hold the project once this block has set it up.
        auto list = std::make_shared<ProjectList>();
        auto project = std::make_unique<ServerProject>();
        project->name = "Orphan";
        project->rootPath = f_.Root();
        auto user = std::make_unique<ServerUser>();
        user->userName = "ann";
        user->groupNames = {"staff"};
        project->users.push_back(std::move(user));
        ServerProject& entry = *project;
        list->Append(std::move(project));
        auto runtime = std::make_shared<ProjectRuntime>(list, entry);

        ProjectThreadRecord record(GatedOptions(gate, f_.Folders(), 50));
        ASSERT_TRUE(record.Start(log.Target(), std::move(runtime), false));
        list.reset();
        record.RequestScan();
        ASSERT_TRUE(gate->entered.Wait(60000));
        EXPECT_FALSE(record.Stop());
        EXPECT_FALSE(record.Running());
        ASSERT_TRUE(log.WaitFor("project 'Orphan' destroyed"));
    }
    // The record is gone; the thread finishes its scan on its own share of the project, writes
    // no result (it was told to stop) and ends.
    gate->open.Set();
    ASSERT_TRUE(log.WaitFor("Project thread terminating at project 'Orphan'"));
    EXPECT_EQ(log.Count("project 'Orphan' scan failed!"), 1);
    EXPECT_FALSE(std::filesystem::exists(
        platform::ToNativePath(ScanResultPath(f_.Folders(), "Orphan", "ann"))));
}

TEST_F(ProjectThreadTest, ServerStoppingEndsTheWalkAndTheStopIsAnswered) {
    auto gate = std::make_shared<Gate>();
    ProjectThreadRecord record(GatedOptions(gate, f_.Folders()));
    ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), false));
    record.RequestScan();
    ASSERT_TRUE(gate->entered.Wait(60000));
    ServerStopping = true;
    gate->open.Set();
    EXPECT_TRUE(record.Stop());
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("project 'Demo' scan failed!"), 1);
    EXPECT_FALSE(ResultExists(0));
}

TEST_F(ProjectThreadTest, StopRemovesTheProjectsTemporaryArchives) {
    const char* gone[] = {"Temp/transfer.dat", "Temp/Demo_ann_0.zip", "Temp/Demo_ann_249.zip",
                          "Temp/Demo_bob_17.zip"};
    const char* kept[] = {"Temp/Demo_ann_250.zip", "Temp/Other_ann_0.zip"};
    for (const char* name : gone) {
        f_.Dir().Write(name, "x");
    }
    for (const char* name : kept) {
        f_.Dir().Write(name, "x");
    }
    ProjectThreadOptions options;
    options.folders = f_.Folders();
    ProjectThreadRecord record(options);
    ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), false));
    EXPECT_TRUE(record.Stop());
    for (const char* name : gone) {
        EXPECT_FALSE(std::filesystem::exists(f_.Dir() / name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(std::filesystem::exists(f_.Dir() / name)) << name;
    }
}

TEST_F(ProjectThreadTest, StartNeedsALogTargetAndAProject) {
    ProjectThreadRecord record;
    EXPECT_FALSE(record.Start(LogTarget(), f_.Runtime(), false));
    EXPECT_FALSE(record.Start(f_.Log().Target(), nullptr, false));
    EXPECT_FALSE(record.Running());
    EXPECT_EQ(f_.Log().Texts(),
              std::vector<std::string>{"Project data is not available, Handler cannot start!"});
}

TEST(ProjectThreads, StartLinesOfOneProjectComeBeforeTheNext) {
    LogCapture log;
    std::vector<std::unique_ptr<ProjectFixture>> fixtures;
    std::vector<std::unique_ptr<ProjectThreadRecord>> records;
    for (const char* name : {"P1", "P2", "P3"}) {
        fixtures.push_back(std::make_unique<ProjectFixture>(
            std::vector<test::TestUser>{{"ann", {"staff"}}, {"bob", {"staff"}}},
            std::vector<std::string>{"staff"}, name));
        records.push_back(std::make_unique<ProjectThreadRecord>());
        ASSERT_TRUE(records.back()->Start(log.Target(), fixtures.back()->Runtime(), false));
    }
    records.clear();
    int lastProject = 0;
    for (const std::string& text : log.Texts()) {
        if (text.rfind("Starting project 'P", 0) == 0) {
            const int n = text[19] - '0';
            EXPECT_EQ(n, lastProject + 1);
            lastProject = n;
        } else if (text.rfind("\t", 0) == 0) {
            EXPECT_NE(lastProject, 0);
        }
    }
    EXPECT_EQ(lastProject, 3);
}

}  // namespace
}  // namespace quillbox::server
