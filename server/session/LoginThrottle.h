// Failed log-ins of all connections, so that nobody can guess passwords at the network's pace:
// counted per peer address, per address range and per account (a project's user, or the remote
// tool). After a few failures from an address (or range) each further try from there waits,
// twice as long each time up to a cap, and after more the address is locked out for a while,
// right password or not. An account's failures from anywhere slow that account's tries from
// addresses that failed as well; an address that has not failed waits at most a short, fixed
// time, so a stranger cannot keep a user out. The tables live in memory, bounded in size.
// Owned by the server core (shared with the sessions); any thread, the calls lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "server/session/BoundedTable.h"

namespace quillbox::server {

// Whose password a log-in tries.
struct LoginAccount {
    bool remote = false;  // the remote-administration password
    std::string project;
    std::string user;

    static LoginAccount User(std::string project, std::string user) {
        return {false, std::move(project), std::move(user)};
    }
    static LoginAccount Remote() { return {true, {}, {}}; }
    std::string Key() const;
    std::string Describe() const;  // "user 'bob' on project 'Handbook'", "the remote tool"
};

struct LoginThrottleLimits {
    int delayAfterFailures = 3;  // failures that cost nothing
    std::int64_t firstDelayMs = 1000;
    std::int64_t maxDelayMs = 30000;
    int lockoutAfterFailures = 10;
    std::int64_t lockoutMs = 600000;
    std::int64_t maxAccountDelayMs = 2000;  // what an address without failures waits at most
    std::size_t tableSize = 4096;           // records per table
    int rangeFactor = 4;                    // a range's thresholds are this many times an address's
};

// What a log-in gets before it is evaluated.
struct Admission {
    enum class Verdict { Evaluate, Refuse };
    Verdict verdict = Verdict::Evaluate;
    std::int64_t waitMs = 0;  // Evaluate only after this wait
    // The turns this try took (address, range, account) and what they replaced, so that a try
    // given up during its wait gives them back.
    struct Turn {
        std::int64_t before = 0;
        std::int64_t taken = -1;  // -1: none taken
    };
    Turn address, range, account;
};

class LoginThrottle {
  public:
    explicit LoginThrottle(const platform::Clock& clock, LoginThrottleLimits limits = {},
                           LogTarget log = {});
    LoginThrottle(const LoginThrottle&) = delete;
    LoginThrottle& operator=(const LoginThrottle&) = delete;

    // New limits and log (a start of the core); what was counted stays.
    void Configure(LoginThrottleLimits limits, LogTarget log);

    // Before a log-in from address is evaluated: whether, and after which wait. The wait is
    // the caller's (interruptibly), and the try takes its turn, so parallel tries queue.
    Admission BeforeLogin(const std::string& address, const LoginAccount& account);
    // After the wait: false when a lock-out of the address or its range began meanwhile.
    bool StillAdmitted(const std::string& address);
    // A try that was not evaluated after all (the server stops, the connection ends while it
    // waits): its turns go back unless later tries have queued behind them.
    void Abandon(const std::string& address, const LoginAccount& account,
                 const Admission& admission);
    // The outcome of an evaluated log-in. A success clears the address's count.
    void AfterLogin(const std::string& address, const LoginAccount& account, bool ok);
    // Once a second: lock-outs that are over end with their count line; old records go.
    void Tick();

  private:
    struct Record {
        int failures = 0;
        std::int64_t lastFailureMs = 0;
        std::int64_t nextTryMs = 0;      // earliest evaluation of the next try (once delayed)
        std::int64_t lockedUntilMs = 0;  // 0: not locked out
        int refusedDuringLock = 0;
    };
    struct Thresholds {
        int delayAfter;
        int lockoutAfter;  // 0: never locked out
        std::int64_t maxDelayMs;
    };
    Thresholds AddressThresholds() const REQUIRES(mutex_);
    Thresholds RangeThresholds() const REQUIRES(mutex_);
    Thresholds AccountThresholds() const REQUIRES(mutex_);
    std::int64_t DelayAfter(const Record& r, const Thresholds& t) const REQUIRES(mutex_);
    // Ends a lock-out that is over and forgets failures that are old; false when the record
    // is empty now.
    bool Refresh(const std::string& what, Record& r, const Thresholds& t, std::int64_t now)
        REQUIRES(mutex_);
    void CountFailure(const std::string& what, Record& r, const Thresholds& t,
                      const std::string& account, std::int64_t now) REQUIRES(mutex_);

    const platform::Clock& clock_;
    platform::Mutex mutex_;
    LoginThrottleLimits limits_ GUARDED_BY(mutex_);
    LogTarget log_ GUARDED_BY(mutex_);
    BoundedTable<Record> addresses_ GUARDED_BY(mutex_);
    BoundedTable<Record> ranges_ GUARDED_BY(mutex_);
    BoundedTable<Record> accounts_ GUARDED_BY(mutex_);
};

}  // namespace quillbox::server
