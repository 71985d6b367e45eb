// The login throttle with a fake clock: the waits of an address that keeps failing, its
// lock-out and the two lines about it, the queue of parallel tries, ranges, and a user whose
// name is attacked from elsewhere logging in from an address that has not failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/session/LoginThrottle.h"
#include "support/FakeClock.h"
#include "support/LogQueue.h"

namespace quillbox::server {
namespace {

const LoginAccount kBob = LoginAccount::User("Handbook", "bob");

class LoginThrottleTest : public ::testing::Test {
  protected:
    LoginThrottleTest() { throttle_.Configure(limits_, log_.Target()); }

    static LoginThrottleLimits Limits() {
        LoginThrottleLimits l;
        l.delayAfterFailures = 3;
        l.firstDelayMs = 1000;
        l.maxDelayMs = 30000;
        l.lockoutAfterFailures = 10;
        l.lockoutMs = 600000;
        l.maxAccountDelayMs = 2000;
        l.tableSize = 8;
        return l;
    }

    void Advance(std::int64_t ms) { clock_.SetMonotonicMs(clock_.MonotonicMs() + ms); }

    // One try as a connection makes it: waits its turn, then fails (or succeeds). The wait it
    // got, or -1 when it was refused.
    std::int64_t Try(const std::string& address, bool ok = false,
                     const LoginAccount& account = kBob) {
        const Admission a = throttle_.BeforeLogin(address, account);
        if (a.verdict == Admission::Verdict::Refuse) {
            return -1;
        }
        Advance(a.waitMs);
        if (!throttle_.StillAdmitted(address)) {
            return -1;
        }
        throttle_.AfterLogin(address, account, ok);
        return a.waitMs;
    }

    LoginThrottleLimits limits_ = Limits();
    test::FakeClock clock_;
    test::LogQueue log_;
    LoginThrottle throttle_{clock_, limits_};
};

TEST_F(LoginThrottleTest, AnAddressThatKeepsFailingWaitsDoublingUpToTheCapThenIsLockedOut) {
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 10; ++i) {
        waits.push_back(Try("192.0.2.7"));
    }
    EXPECT_EQ(waits,
              (std::vector<std::int64_t>{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    const auto lines = log_.DrainTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "log-ins from IP 192.0.2.7 locked out for 600 seconds after 10 failed log-ins, the "
              "last for user 'bob' on project 'Handbook'");

    // Locked out: every try is refused at once, without a line of its own.
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(Try("192.0.2.7", true), -1);
        Advance(1000);
        throttle_.Tick();
    }
    EXPECT_TRUE(log_.DrainTexts().empty());
    Advance(600000);
    throttle_.Tick();
    EXPECT_EQ(log_.DrainTexts(),
              std::vector<std::string>{
                  "25 further log-in tries from IP 192.0.2.7 were refused during the lock-out"});
    // After the lock-out the right password is taken, but one more failure locks again.
    EXPECT_EQ(Try("192.0.2.7"), 0);
    EXPECT_EQ(Try("192.0.2.7"), -1);
}

TEST_F(LoginThrottleTest, ASuccessClearsTheCountOfItsAddress) {
    for (int i = 0; i < 5; ++i) {
        Try("192.0.2.7");
    }
    EXPECT_EQ(Try("192.0.2.7", true), 4000);
    const LoginAccount ann = LoginAccount::User("Handbook", "ann");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Try("192.0.2.7", false, ann), 0) << i;
    }
}

TEST_F(LoginThrottleTest, ParallelTriesFromOneAddressQueueAndThoseBeyondTheCapAreRefused) {
    for (int i = 0; i < 3; ++i) {
        Try("192.0.2.7");
    }
    // Eight connections ask at the same moment: each gets its own turn.
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 40; ++i) {
        const Admission a = throttle_.BeforeLogin("192.0.2.7", kBob);
        waits.push_back(a.verdict == Admission::Verdict::Refuse ? -1 : a.waitMs);
    }
    EXPECT_EQ(waits[0], 1000);
    EXPECT_EQ(waits[1], 2000);
    EXPECT_EQ(waits[29], 30000);
    EXPECT_EQ(waits[30], -1);
    // A lock-out that begins while a try waits its turn refuses it after the wait.
    for (int i = 0; i < 7; ++i) {
        throttle_.AfterLogin("192.0.2.7", kBob, false);
    }
    EXPECT_FALSE(throttle_.StillAdmitted("192.0.2.7"));
}

TEST_F(LoginThrottleTest, ATryGivenUpDuringItsWaitGivesItsTurnBackUnlessOthersQueuedBehind) {
    for (int i = 0; i < 3; ++i) {
        Try("192.0.2.7");
    }
    const Admission first = throttle_.BeforeLogin("192.0.2.7", kBob);
    throttle_.Abandon("192.0.2.7", kBob, first);
    const Admission again = throttle_.BeforeLogin("192.0.2.7", kBob);
    EXPECT_EQ(again.waitMs, first.waitMs);
    const Admission behind = throttle_.BeforeLogin("192.0.2.7", kBob);
    throttle_.Abandon("192.0.2.7", kBob, again);  // behind keeps its place, and the next its own
    EXPECT_GT(throttle_.BeforeLogin("192.0.2.7", kBob).waitMs, behind.waitMs);
}

TEST_F(LoginThrottleTest, AUserAttackedFromElsewhereLogsInFromAnAddressThatHasNotFailed) {
    // Strangers from many ranges keep guessing bob's password, and the remote password.
    for (int round = 0; round < 20; ++round) {
        for (int host = 1; host <= 6; ++host) {
            const std::string stranger = "198.51." + std::to_string(host) + ".9";
            throttle_.BeforeLogin(stranger, kBob);
            throttle_.AfterLogin(stranger, kBob, false);
            throttle_.AfterLogin(stranger, LoginAccount::Remote(), false);
        }
        Advance(100);
    }
    // The user's own address waits no more than the short cap, whatever the queue.
    const Admission own = throttle_.BeforeLogin("203.0.113.5", kBob);
    EXPECT_EQ(own.verdict, Admission::Verdict::Evaluate);
    EXPECT_LE(own.waitMs, limits_.maxAccountDelayMs);
    EXPECT_GT(own.waitMs, 0);  // but the name's failures do slow it
    throttle_.AfterLogin("203.0.113.5", kBob, true);
    // Another user from a stranger's address is not slowed by bob's failures alone; the
    // stranger's address, locked out, is refused whatever the account.
    EXPECT_EQ(throttle_.BeforeLogin("203.0.113.6", LoginAccount::User("Handbook", "ann")).waitMs,
              0);
    EXPECT_EQ(throttle_.BeforeLogin("198.51.1.9", LoginAccount::User("Handbook", "ann")).verdict,
              Admission::Verdict::Refuse);
    bool remoteNamed = false;
    for (const auto& line : log_.DrainTexts()) {
        remoteNamed = remoteNamed || line.find("the last for the remote tool") != std::string::npos;
    }
    EXPECT_TRUE(remoteNamed);
}

TEST_F(LoginThrottleTest, FailuresFromManyAddressesOfOneRangeSlowAndLockTheRange) {
    // Two failures each, for users of their own, from addresses of one /24: none of them is
    // slowed on its own account.
    const auto failTwice = [&](int host) {
        const std::string address = "192.0.2." + std::to_string(host);
        const LoginAccount account = LoginAccount::User("P", "u" + std::to_string(host));
        Try(address, false, account);
        Try(address, false, account);
    };
    for (int host = 1; host <= 6; ++host) {
        failTwice(host);
    }
    const LoginAccount x = LoginAccount::User("P", "x");
    EXPECT_GT(throttle_.BeforeLogin("192.0.2.200", x).waitMs, 0);
    EXPECT_EQ(throttle_.BeforeLogin("192.0.3.200", x).waitMs, 0);
    for (int host = 7; host <= 20; ++host) {
        failTwice(host);
    }
    EXPECT_EQ(throttle_.BeforeLogin("192.0.2.201", x).verdict, Admission::Verdict::Refuse);
    EXPECT_EQ(throttle_.BeforeLogin("192.0.3.201", x).verdict, Admission::Verdict::Evaluate);
    EXPECT_EQ(log_.DrainTexts().back().rfind(
                  "log-ins from the address range 192.0.2.0/24 locked out for 600 seconds after "
                  "40 failed log-ins",
                  0),
              0u);
}

TEST_F(LoginThrottleTest, TheTablesStayBoundedAndQuietRecordsAreForgotten) {
    for (int i = 0; i < 5; ++i) {
        Try("192.0.2.7");
    }
    // Eight other addresses fail once: the table of eight forgets the oldest.
    for (int host = 1; host <= 8; ++host) {
        Try("10.0." + std::to_string(host) + ".1", false,
            LoginAccount::User("P", "u" + std::to_string(host)));
    }
    const LoginAccount x = LoginAccount::User("P", "x");
    EXPECT_EQ(throttle_.BeforeLogin("192.0.2.7", x).waitMs, 0);

    const LoginAccount y = LoginAccount::User("P", "y");
    for (int i = 0; i < 5; ++i) {
        Try("172.16.0.1", false, y);
    }
    EXPECT_GT(throttle_.BeforeLogin("172.16.0.1", x).waitMs, 0);
    Advance(limits_.lockoutMs);
    throttle_.Tick();
    EXPECT_EQ(throttle_.BeforeLogin("172.16.0.1", x).waitMs, 0);
}

}  // namespace
}  // namespace quillbox::server
