// The password commands of a connection: which requests are done or refused, what is handed to
// the core, and what is logged.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/crypto/Credentials.h"
#include "server/session/LoginThrottle.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/SessionNotices.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SessionDriver.h"

namespace quillbox::server {
namespace {

using protocol::Bytes;
using protocol::Command;
using protocol::Status;

constexpr const char* kGlobalKey = "password-key";

class PasswordHandlersTest : public ::testing::Test {
  protected:
    PasswordHandlersTest() : workdir_(dir_.path()), clock_(test::At(2026, 5, 6)) {
        std::filesystem::create_directories(dir_ / "logs");
        projects_ = std::make_shared<ProjectList>();
        auto alpha = std::make_unique<ServerProject>();
        alpha->name = "Alpha";
        alpha->users.push_back(test::User("ann", "a-ann"));
        alpha->users.push_back(test::User("bob", "a-bob"));
        auto beta = std::make_unique<ServerProject>();
        beta->name = "Beta";
        beta->users.push_back(test::User("ann", "b-ann"));
        projects_->Append(std::move(alpha));
        projects_->Append(std::move(beta));

        SessionContext c;
        c.owner = owner_.Target();
        c.log = log_.Target();
        c.projects = projects_;
        c.globalKey = kGlobalKey;
        c.remotePasswordHash = test::StoredForm("remote-pw");
        c.remoteAdministrationOn = true;
        driver_.Attach(c);
        EXPECT_TRUE(driver_.GetSessionKey(kGlobalKey));
        log_.Drain();
    }

    Bytes ChangeUser(const std::string& oldPw, const std::string& newPw, const std::string& user,
                     const std::string& project) {
        return driver_.Answer(
            driver_.Encrypted(Command::ChangeUserPassword,
                              protocol::BuildUserPasswordChange({oldPw, newPw, user, project})));
    }
    Bytes ChangeRemote(const std::string& oldPw, const std::string& newPw) {
        return driver_.Answer(
            driver_.Encrypted(Command::ChangeServerRemotePassword,
                              protocol::BuildRemotePasswordChange({oldPw, newPw})));
    }
    std::vector<SessionNotice> Posted() { return test::TakeMessages(owner_); }
    ServerUser& UserAt(int project, int user) {
        return *projects_->At(project).users[static_cast<std::size_t>(user)];
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    test::LogQueue log_;
    platform::MessageLoop<SessionNotice> owner_;
    std::shared_ptr<ProjectList> projects_;
    test::SessionDriver driver_;
};

TEST_F(PasswordHandlersTest, AUserChangesOnlyHisOwnPasswordWithTheRightOldOne) {
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "a-ann"));
    log_.Drain();
    struct Case {
        const char *oldPw, *newPw, *user, *project;
        int projectIndex, userIndex;  // the user that is done; -1: refused
        bool otherLogin = false;      // refused as not the connection's own login
        bool malformed = false;       // refused as a request with an empty field
    };
    const Case cases[] = {
        {"a-ann", "n1", "ann", "Alpha", 0, 0},
        // Another user of the project and the same name in another project: not this login,
        // whether the old password is right or not.
        {"a-bob", "n2", "bob", "Alpha", -1, -1, true},
        {"wrong", "n2", "bob", "Alpha", -1, -1, true},
        {"b-ann", "n3", "ann", "Beta", -1, -1, true},
        {"a-ann", "n", "ann", "ALPHA", -1, -1, true},
        {"b-ann", "n", "ann", "Alpha", -1, -1},
        {"wrong", "n", "ann", "Alpha", -1, -1},
        {"a-ann", "", "ann", "Alpha", -1, -1, false, true},
        {"", "n", "ann", "Alpha", -1, -1, false, true},
        {"a-ann", "n", "", "Alpha", -1, -1, false, true},
        {"a-ann", "n", "ann", "", -1, -1, false, true},
    };
    const std::string before = UserAt(0, 0).PasswordHash();
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.oldPw) + "/" + c.newPw + "/" + c.user + "/" + c.project;
        const bool done = c.projectIndex >= 0;
        EXPECT_EQ(ChangeUser(c.oldPw, c.newPw, c.user, c.project),
                  protocol::BuildStatusAnswer(Command::ChangeUserPassword,
                                              done ? Status::Done : Status::Refused))
            << what;
        auto lines = log_.Drain();
        ASSERT_EQ(lines.size(), 1u) << what;
        auto posted = Posted();
        if (!done) {
            EXPECT_EQ(lines[0].text,
                      c.otherLogin ? std::string("change of password refused: user '") + c.user +
                                         "' of project '" + c.project +
                                         "' is not the user logged in on the connection"
                      : c.malformed
                          ? std::string("change of password refused: the request "
                                        "cannot be read or lacks a field")
                          : std::string("change of password refused for user '") + c.user +
                                "' of project '" + c.project + "': the old password is wrong");
            EXPECT_EQ(lines[0].level, kLogError);
            EXPECT_TRUE(posted.empty()) << what;
            continue;
        }
        EXPECT_EQ(lines[0].text,
                  std::string("Project ") + c.project + ", User " + c.user + " changed password");
        EXPECT_EQ(lines[0].level, kLogWarning);
        ASSERT_EQ(posted.size(), 1u) << what;
        const auto* record = std::get_if<UserPasswordRecord>(&posted[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->newPassword, c.newPw);
        EXPECT_EQ(record->user, &UserAt(c.projectIndex, c.userIndex)) << what;
        EXPECT_EQ(record->projects, projects_);
    }
    // Storing is the core's work.
    EXPECT_EQ(UserAt(0, 0).PasswordHash(), before);
}

// A logged-in connection that tries old passwords is a guesser like one that tries log-ins.
TEST_F(PasswordHandlersTest, AWrongOldPasswordCountsAsAFailedLogInOfItsAddress) {
    auto throttle = std::make_shared<LoginThrottle>(clock_);
    SessionContext c;
    c.owner = owner_.Target();
    c.log = log_.Target();
    c.projects = projects_;
    c.globalKey = kGlobalKey;
    c.loginThrottle = throttle;
    c.pauseForLogin = [this](std::int64_t ms) {
        clock_.SetMonotonicMs(clock_.MonotonicMs() + ms);
        return true;
    };
    driver_.Attach(c);
    ASSERT_TRUE(driver_.GetSessionKey(kGlobalKey));
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "a-ann"));
    const LoginAccount other = LoginAccount::User("Beta", "ann");
    const std::string address = "127.0.0.9";  // the test connection's
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(throttle->BeforeLogin(address, other).waitMs, 0) << i;
        ChangeUser("wrong", "n", "ann", "Alpha");
    }
    EXPECT_GT(throttle->BeforeLogin(address, other).waitMs, 0);
    // Not this login's user: nothing was tried, nothing is counted.
    driver_.Attach(c);
    ASSERT_TRUE(driver_.GetSessionKey(kGlobalKey));
    ASSERT_TRUE(driver_.Login("Beta", "ann", "b-ann"));  // clears the address's count
    ChangeUser("wrong", "n", "bob", "Alpha");
    EXPECT_EQ(throttle->BeforeLogin(address, other).waitMs, 0);
}

TEST_F(PasswordHandlersTest, PasswordChangesWithoutTheirLoginOrWithBrokenLengthsAreHandledSafely) {
    EXPECT_TRUE(ChangeUser("a-ann", "n", "ann", "Alpha").empty());
    EXPECT_TRUE(ChangeRemote("remote-pw", "n").empty());
    EXPECT_TRUE(log_.Drain().empty());
    EXPECT_TRUE(Posted().empty());

    ASSERT_TRUE(driver_.Login("Alpha", "ann", "a-ann"));
    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    log_.Drain();
    const Bytes beyond = {9, 9, 9, 9, 'x'};
    EXPECT_EQ(driver_.Answer(driver_.Encrypted(Command::ChangeUserPassword, beyond)),
              protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused));
    EXPECT_EQ(driver_.Answer(driver_.Encrypted(Command::ChangeServerRemotePassword, beyond)),
              protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Refused));
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PasswordHandlersTest, TheRemotePasswordChangeChecksTheOldOneAndKeepsTheConnectionsCopy) {
    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    log_.Drain();
    const Bytes refused =
        protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Refused);
    for (auto [oldPw, newPw] : {std::pair{"wrong", "n"}, {"remote-pw", ""}, {"", "n"}}) {
        EXPECT_EQ(ChangeRemote(oldPw, newPw), refused) << oldPw << "/" << newPw;
        auto lines = log_.Drain();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "server remote tool chang password failed");
        EXPECT_EQ(lines[0].level, kLogError);
    }
    EXPECT_TRUE(Posted().empty());

    EXPECT_EQ(ChangeRemote("remote-pw", "brand new"),
              protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Done));
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "server remote tool changed password");
    EXPECT_EQ(lines[0].level, kLogWarning);
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_NE(std::get_if<RemotePasswordRecord>(&posted[0]), nullptr);
    EXPECT_EQ(std::get_if<RemotePasswordRecord>(&posted[0])->newPassword, "brand new");
    // This connection still checks the hash it took over.
    EXPECT_TRUE(driver_.LoginRemote("remote-pw"));
    EXPECT_FALSE(driver_.LoginRemote("brand new"));
}

}  // namespace
}  // namespace quillbox::server
