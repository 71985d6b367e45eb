// The password checks of the two log-ins: which user a login reaches, and which log-ins hand
// their password to the core so that an old stored form is replaced by the new one.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/crypto/Credentials.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/PasswordCheckGate.h"
#include "server/session/SessionNotices.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SessionDriver.h"

namespace quillbox::server {
namespace {

constexpr const char* kGlobalKey = "login-passwords-key";

std::unique_ptr<ServerUser> OldFormUser(const std::string& name, const std::string& password) {
    auto u = test::User(name, password);
    u->SetPasswordHash(HashPassword(password));
    return u;
}

class LoginPasswordsTest : public ::testing::Test {
  protected:
    LoginPasswordsTest() : workdir_(dir_.path()) {
        std::filesystem::create_directories(dir_ / "logs");
        projects_ = std::make_shared<ProjectList>();
        auto alpha = std::make_unique<ServerProject>();
        alpha->name = "Alpha";
        alpha->users.push_back(OldFormUser("ann", "ann-pw"));
        alpha->users.push_back(test::User("bob", "bob-pw"));
        alpha->users.push_back(OldFormUser("zed", std::string("zed-pw\0a", 8)));
        // A project name given twice: the second entry is reached when the first one's user
        // does not have the password.
        auto again = std::make_unique<ServerProject>();
        again->name = "Alpha";
        again->users.push_back(test::User("ann", "other-ann-pw"));
        projects_->Append(std::move(alpha));
        projects_->Append(std::move(again));
    }

    // A fresh connection with the remote password stored as given.
    void Connect(const std::string& remoteStored) {
        SessionContext c;
        c.owner = owner_.Target();
        c.log = log_.Target();
        c.projects = projects_;
        c.globalKey = kGlobalKey;
        c.remotePasswordHash = remoteStored;
        c.remoteAdministrationOn = true;
        c.passwordChecks = gate_;
        driver_.Attach(c);
        ASSERT_TRUE(driver_.GetSessionKey(kGlobalKey));
    }
    ServerUser* UserAt(int project, int user) {
        return projects_->At(project).users[static_cast<std::size_t>(user)].get();
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::LogQueue log_;
    platform::MessageLoop<SessionNotice> owner_;
    std::shared_ptr<ProjectList> projects_;
    std::shared_ptr<PasswordCheckGate> gate_ = std::make_shared<PasswordCheckGate>();
    test::SessionDriver driver_;
};

TEST_F(LoginPasswordsTest, OnlyALoginWithAnOldFormHandsThePasswordOverForTheNewForm) {
    const std::string annOld = HashPassword("ann-pw");
    const struct {
        const char* name;
        const char* project;
        const char* user;
        std::string password;
        bool loggedIn;
        bool handedOver;
    } cases[] = {
        {"old form", "Alpha", "ann", "ann-pw", true, true},
        {"new form", "Alpha", "bob", "bob-pw", true, false},
        {"wrong password, old form", "Alpha", "ann", "ann-pW", false, false},
        {"wrong password, new form", "Alpha", "bob", "bob-pW", false, false},
        {"unknown user", "Alpha", "carl", "ann-pw", false, false},
        {"unknown project", "Beta", "ann", "ann-pw", false, false},
        {"second entry of the name", "Alpha", "ann", "other-ann-pw", true, false},
        // The old form digests up to a zero byte only: a new form of what matched would
        // refuse the other passwords it matched.
        {"zero byte", "Alpha", "zed", std::string("zed-pw\0b", 8), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(test::StoredForm("remote-pw"));
        EXPECT_EQ(driver_.Login(c.project, c.user, c.password), c.loggedIn);
        const auto posted = test::TakeMessages(owner_);
        ASSERT_EQ(posted.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            const auto* record = std::get_if<UserPasswordRecord>(&posted[0]);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->newPassword, c.password);
            EXPECT_EQ(record->replacesHash, annOld);
            EXPECT_EQ(record->user, UserAt(0, 0));
            EXPECT_EQ(record->projects, projects_);
            EXPECT_EQ(record->projectName, "Alpha");
            EXPECT_EQ(record->userName, "ann");
        }
    }
}

TEST_F(LoginPasswordsTest, ARemoteLoginWithTheOldFormHandsThePasswordOver) {
    const std::string old = HashPassword("remote-pw");
    Connect(old);
    EXPECT_FALSE(driver_.LoginRemote("remote-pW"));
    EXPECT_TRUE(test::TakeMessages(owner_).empty());
    EXPECT_TRUE(driver_.LoginRemote("remote-pw"));
    const auto posted = test::TakeMessages(owner_);
    ASSERT_EQ(posted.size(), 1u);
    const auto* record = std::get_if<RemotePasswordRecord>(&posted[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->newPassword, "remote-pw");
    EXPECT_EQ(record->replacesHash, old);

    Connect(test::StoredForm("remote-pw"));
    EXPECT_TRUE(driver_.LoginRemote("remote-pw"));
    EXPECT_TRUE(test::TakeMessages(owner_).empty());
}

}  // namespace
}  // namespace quillbox::server
