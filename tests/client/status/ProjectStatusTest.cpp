// The status file's text, what --status makes of it for a running, stopped or ended client, and
// the report over a configuration's projects.
#include "client/status/ProjectStatus.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/status/StatusFile.h"
#include "client/status/StatusReport.h"
#include "common/crypto/Credentials.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

ProjectStatus Transferring() {
    ProjectStatus s;
    s.project = "P";
    s.pid = 4242;
    s.state = ProjectState::Transferring;
    s.updated = "2024-05-01 12:00:05";
    s.cycleStart = "2024-05-01 12:00:00";
    s.counts = {1, 2, 3};
    s.file = "Docs\\big.bin";
    s.bytesDone = 12ull << 20;
    s.bytesTotal = 100ull << 20;
    s.lastStart = "2024-05-01 11:55:00";
    s.lastEnd = "2024-05-01 11:55:02";
    s.lastOutcome = "succeeded";
    s.lastCounts = {4, 0, 1};
    return s;
}

TEST(ProjectStatusTest, TheTextReadsBackAndToleratesWhatItDoesNotKnow) {
    const ProjectStatus s = Transferring();
    const std::optional<ProjectStatus> back = ParseStatus(FormatStatus(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    for (ProjectState state : {ProjectState::Idle, ProjectState::Scanning, ProjectState::Waiting,
                               ProjectState::Transferring, ProjectState::Stopped}) {
        ProjectStatus t = s;
        t.state = state;
        EXPECT_EQ(ParseStatus(FormatStatus(t))->state, state) << StateWord(state);
    }
    // A line break in a value cannot start a line of its own.
    ProjectStatus odd = s;
    odd.file = "a\nstate=stopped";
    EXPECT_EQ(ParseStatus(FormatStatus(odd))->state, ProjectState::Transferring);

    EXPECT_FALSE(ParseStatus(""));
    EXPECT_FALSE(ParseStatus("state=idle\n"));  // whose?
    const auto partial = ParseStatus("project=Q\r\nfuture_key=1\nsent=x\nstate=dancing\n=\n");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->project, "Q");
    EXPECT_EQ(partial->state, ProjectState::Idle);
    EXPECT_EQ(partial->counts.sent, 0);
    EXPECT_EQ(StatusTime(test::LocalTimeAt(2024, 5, 1, 9, 3, 7)), "2024-05-01 09:03:07");
}

TEST(ProjectStatusTest, WhatStatusPrintsForARunningStoppedOrEndedClient) {
    ProjectStatus s = Transferring();
    EXPECT_EQ(DescribeStatus("P", &s, true),
              "Project 'P': transferring (client running, pid 4242)\n"
              "  file Docs\\big.bin: 12.0 MiB of 100.0 MiB (12%)\n"
              "  this cycle: started 2024-05-01 12:00:00; sent 1, received 2, deleted 3\n"
              "  last cycle: 2024-05-01 11:55:00 to 2024-05-01 11:55:02, succeeded; sent 4, "
              "received 0, deleted 1\n"
              "  updated 2024-05-01 12:00:05\n");
    // Killed while transferring: no live figures, but what it was doing and the last cycle.
    EXPECT_EQ(DescribeStatus("P", &s, false),
              "Project 'P': not running (the client ended while transferring)\n"
              "  last cycle: 2024-05-01 11:55:00 to 2024-05-01 11:55:02, succeeded; sent 4, "
              "received 0, deleted 1\n"
              "  updated 2024-05-01 12:00:05\n");
    s.state = ProjectState::Stopped;
    s.lastOutcome.clear();
    EXPECT_EQ(DescribeStatus("P", &s, false),
              "Project 'P': stopped (client not running)\n"
              "  last cycle: none yet\n"
              "  updated 2024-05-01 12:00:05\n");
    s.state = ProjectState::Idle;
    EXPECT_EQ(DescribeStatus("P", &s, true).substr(0, 50),
              "Project 'P': idle (client running, pid 4242)\n  las");
    s.state = ProjectState::Scanning;
    s.file.clear();
    EXPECT_EQ(DescribeStatus("P", &s, true).find("file"), std::string::npos);
    EXPECT_EQ(DescribeStatus("P", nullptr, false), "Project 'P': no status yet\n");
}

TEST(ProjectStatusTest, TheReportCoversEveryConfiguredProject) {
    test::TempDir dir;
    ClientFolders folders;
    folders.config = dir / "Config";
    std::string out;
    EXPECT_EQ(StatusReport(folders, out), 1);
    EXPECT_NE(out.find("Unable to read"), std::string::npos);

    const std::string password = EncryptClientPassword("pw");
    dir.Write("Config/QuillboxClient.xml",
              "<QuillboxClient_Config><General/>"
              "<Project1><Projectname>A/B</Projectname><Rootpath>/r1</Rootpath><Username>u"
              "</Username><Userpassword>" +
                  password +
                  "</Userpassword></Project1>"
                  "<Project2><Projectname>C</Projectname><Rootpath>/r2</Rootpath><Username>u"
                  "</Username><Userpassword>" +
                  password + "</Userpassword></Project2></QuillboxClient_Config>");
    test::FakeClock clock;
    ProjectStatus s = Transferring();
    s.project = "A/B";
    s.state = ProjectState::Stopped;
    StatusFile file(folders.StatusPath("A/B"), clock);
    ASSERT_TRUE(file.Write(s));
    EXPECT_TRUE(std::filesystem::exists(dir / "Config/Status_A_B.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Config/Status_A_B.txt.tmp"));
    // A status file of another project under the same file name is not this project's.
    s.project = "D";
    StatusFile other(folders.StatusPath("C"), clock);
    ASSERT_TRUE(other.Write(s));

    out.clear();
    EXPECT_EQ(StatusReport(folders, out), 0);
    EXPECT_EQ(out.find("Project 'A/B': stopped (client not running)\n"), 0u) << out;
    EXPECT_NE(out.find("Project 'C': no status yet\n"), std::string::npos) << out;
}

TEST(ProjectStatusTest, WritesAreSpacedUnlessForced) {
    test::TempDir dir;
    test::FakeClock clock;
    StatusFile file(dir / "s.txt", clock, 250);
    EXPECT_TRUE(file.Due());
    ProjectStatus s;
    s.project = "P";
    ASSERT_TRUE(file.Write(s));
    clock.SetMonotonicMs(249);
    EXPECT_FALSE(file.Due());
    clock.SetMonotonicMs(250);
    EXPECT_TRUE(file.Due());
    EXPECT_EQ(StatusFile::Read(dir / "s.txt")->project, "P");
    EXPECT_FALSE(StatusFile::Read(dir / "missing.txt"));
    // A folder that is not there: the write fails and leaves nothing behind.
    StatusFile nowhere(dir / "no/s.txt", clock);
    EXPECT_FALSE(nowhere.Write(s));
}

}  // namespace
}  // namespace quillbox::client
