// The pause state: read back as written (a missing or unreadable file pauses nothing), what
// --pause and --resume change, and --status naming a paused project.
#include "client/status/PauseState.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/status/StatusReport.h"
#include "common/crypto/Credentials.h"
#include "platform/Path.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

class PauseStateTest : public ::testing::Test {
  protected:
    PauseStateTest() {
        folders_.config = dir_ / "Config";
        const std::string password = EncryptClientPassword("pw");
        std::string xml = "<QuillboxClient_Config><General/>";
        int n = 0;
        for (const char* name : {"Handbook", "Drawings"}) {
            const std::string tag = "Project" + std::to_string(++n);
            xml += "<" + tag + "><Projectname>" + name + "</Projectname><Rootpath>/r" +
                   std::to_string(n) + "</Rootpath><Username>u</Username><Userpassword>" +
                   password + "</Userpassword></" + tag + ">";
        }
        dir_.Write("Config/QuillboxClient.xml", xml + "</QuillboxClient_Config>");
    }
    PauseState Read() const { return PauseState::Read(PauseState::PathIn(folders_)); }

    test::TempDir dir_;
    ClientFolders folders_;
};

TEST_F(PauseStateTest, WrittenStateIsReadBackAndNothingPausedLeavesNoFile) {
    const std::string path = PauseState::PathIn(folders_);
    EXPECT_EQ(Read(), PauseState{});
    PauseState state;
    state.Pause("Handbook");
    state.Pause("name with spaces");
    ASSERT_TRUE(state.Write(path));
    EXPECT_EQ(Read(), state);
    EXPECT_TRUE(Read().IsPaused("name with spaces"));
    EXPECT_FALSE(Read().IsPaused("Drawings"));
    EXPECT_TRUE(state.AllPaused({"Handbook"}));
    EXPECT_FALSE(state.AllPaused({"Handbook", "Drawings"}));
    const std::string native = platform::ToNativePath(path);
    EXPECT_EQ(std::filesystem::status(native).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);
    ASSERT_TRUE(PauseState{}.Write(path));
    EXPECT_FALSE(std::filesystem::exists(native));
    // What cannot be read pauses nothing: a client is never stopped for good by a bad file.
    std::filesystem::create_directories(native);
    EXPECT_EQ(Read(), PauseState{});
}

TEST_F(PauseStateTest, PauseAndResumeFromTheCommandLine) {
    std::string out;
    EXPECT_EQ(ChangePause(folders_, "Handbook", true, out), 0);
    EXPECT_EQ(out, "Project 'Handbook': paused; it makes no cycle until it is resumed\n");
    EXPECT_TRUE(Read().IsPaused("Handbook"));
    EXPECT_FALSE(Read().IsPaused("Drawings"));

    out.clear();
    EXPECT_EQ(ChangePause(folders_, "Nope", true, out), 1);
    EXPECT_EQ(out, "No project 'Nope' in " + dir_ / "Config/QuillboxClient.xml" + "\n");

    out.clear();
    EXPECT_EQ(ChangePause(folders_, "all", true, out), 0);
    EXPECT_TRUE(Read().AllPaused({"Handbook", "Drawings"}));
    std::string report;
    ASSERT_EQ(StatusReport(folders_, report), 0);
    EXPECT_EQ(report.find("Project 'Handbook': paused (no cycle until QuillboxClient --resume or "
                          "Resume in the window); no status yet\n"),
              0u)
        << report;

    out.clear();
    EXPECT_EQ(ChangePause(folders_, "Drawings", false, out), 0);
    EXPECT_EQ(out,
              "Project 'Drawings': resumed; a running client synchronises it within a minute\n");
    EXPECT_TRUE(Read().IsPaused("Handbook"));
    EXPECT_FALSE(Read().IsPaused("Drawings"));
    EXPECT_EQ(ChangePause(folders_, "all", false, out), 0);
    EXPECT_EQ(Read(), PauseState{});

    std::filesystem::remove(platform::ToNativePath(folders_.ConfigFile()));
    out.clear();
    EXPECT_EQ(ChangePause(folders_, "all", true, out), 1);
    EXPECT_EQ(out, "Unable to read the client configuration " + dir_ / "Config/QuillboxClient.xml" +
                       "\n");
}

}  // namespace
}  // namespace quillbox::client
