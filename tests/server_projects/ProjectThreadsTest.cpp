// The core's list of project threads: start with the first scans, a scan for one changed
// project, stop, and the start without projects.
#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "server/ProjectThreads.h"

namespace quillbox::server {
namespace {

using test::LogCapture;

std::shared_ptr<ProjectList> TwoProjects(const quillbox::test::TempDir& dir) {
    auto list = std::make_shared<ProjectList>();
    for (const char* name : {"P1", "P2"}) {
        auto project = std::make_unique<ServerProject>();
        project->name = name;
        project->rootPath = dir.Write(std::string(name) + "/f.txt", "f");
        project->rootPath.resize(project->rootPath.size() - 6);  // the folder of f.txt
        auto user = std::make_unique<ServerUser>();
        user->userName = "ann";
        user->groupNames = {"staff"};
        project->users.push_back(std::move(user));
        list->Append(std::move(project));
    }
    return list;
}

TEST(ProjectThreads, StartScansEveryProjectAndAChangeScansOnlyItsProject) {
    quillbox::test::TempDir dir;
    LogCapture log;
    auto list = TwoProjects(dir);
    ProjectThreadOptions options;
    options.folders.config = dir.path();
    options.folders.temp = dir.path();
    ProjectThreads threads(options);
    threads.StartAll(log.Target(), std::make_shared<ProjectRuntimeTable>(list), true);
    ASSERT_EQ(threads.Count(), 2);
    EXPECT_TRUE(list->At(0).deleteEmptyFolders);
    for (const char* name : {"P1", "P2"}) {
        const std::string p(name);
        ASSERT_TRUE(log.WaitFor("project '" + p + "' scanning user rights"));
        ASSERT_TRUE(log.WaitFor("project '" + p + "' scan successful"));
    }

    threads.RequestScan(&list->At(1));
    threads.RequestRightsScans();
    ASSERT_TRUE(log.WaitFor("project 'P1' scanning user rights", 2));
    ASSERT_TRUE(log.WaitFor("project 'P2' scanning user rights", 2));
    EXPECT_EQ(log.Count("project 'P1' starts scanning project"), 1);
    EXPECT_EQ(log.Count("project 'P2' starts scanning project"), 2);

    threads.StopAll();
    EXPECT_FALSE(threads.Running());
    log.Drain();
    EXPECT_EQ(log.Count("project 'P1' destroyed"), 1);
    EXPECT_EQ(log.Count("project 'P2' destroyed"), 1);
}

TEST(ProjectThreads, WithoutProjectsNothingStarts) {
    LogCapture log;
    ProjectThreads threads;
    threads.StartAll(log.Target(), std::make_shared<ProjectRuntimeTable>(nullptr), false);
    EXPECT_FALSE(threads.Running());
    threads.RequestScans();
    const auto entries = log.Drain();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "No projects available!");
    EXPECT_EQ(entries[0].level, kLogError);
}

}  // namespace
}  // namespace quillbox::server
