#include "server/session/LoginThrottle.h"

#include <algorithm>

#include "common/text/Text.h"
#include "server/session/AddressRange.h"

namespace quillbox::server {

namespace {

Admission Refused() {
    Admission a;
    a.verdict = Admission::Verdict::Refuse;
    return a;
}

}  // namespace

std::string LoginAccount::Key() const {
    // The separator cannot occur in a name of the configuration, so keys cannot collide.
    return remote ? std::string("\x01remote") : project + '\0' + user;
}

std::string LoginAccount::Describe() const {
    if (remote) {
        return "the remote tool";
    }
    return "user '" + PrintableForLog(user) + "' on project '" + PrintableForLog(project) + "'";
}

LoginThrottle::LoginThrottle(const platform::Clock& clock, LoginThrottleLimits limits,
                             LogTarget log)
    : clock_(clock),
      limits_(limits),
      log_(std::move(log)),
      addresses_(limits.tableSize),
      ranges_(limits.tableSize),
      accounts_(limits.tableSize) {}

void LoginThrottle::Configure(LoginThrottleLimits limits, LogTarget log) {
    platform::MutexLock lock(mutex_);
    limits.tableSize = limits_.tableSize;  // the tables keep their capacity
    limits_ = limits;
    log_ = std::move(log);
}

LoginThrottle::Thresholds LoginThrottle::AddressThresholds() const {
    return {limits_.delayAfterFailures, limits_.lockoutAfterFailures, limits_.maxDelayMs};
}

LoginThrottle::Thresholds LoginThrottle::RangeThresholds() const {
    return {limits_.delayAfterFailures * limits_.rangeFactor,
            limits_.lockoutAfterFailures * limits_.rangeFactor, limits_.maxDelayMs};
}

LoginThrottle::Thresholds LoginThrottle::AccountThresholds() const {
    // Never a lock-out: that would let anybody keep a user out; and a smaller cap.
    return {limits_.delayAfterFailures, 0, limits_.maxAccountDelayMs};
}

std::int64_t LoginThrottle::DelayAfter(const Record& r, const Thresholds& t) const {
    if (r.failures < t.delayAfter) {
        return 0;
    }
    const int doublings = std::min(r.failures - t.delayAfter, 30);
    return std::min(t.maxDelayMs, limits_.firstDelayMs << doublings);
}

bool LoginThrottle::Refresh(const std::string& what, Record& r, const Thresholds& t,
                            std::int64_t now) {
    if (r.lockedUntilMs != 0 && now >= r.lockedUntilMs) {
        log_.Warning(std::to_string(r.refusedDuringLock) + " further log-in tries " + what +
                     " were refused during the lock-out");
        r.lockedUntilMs = 0;
        r.refusedDuringLock = 0;
        // One more failure locks it out again: the count starts over only after a quiet time.
        r.failures = std::max(0, t.lockoutAfter - 1);
        r.lastFailureMs = now;
    }
    if (r.lockedUntilMs == 0 && r.failures > 0 && now - r.lastFailureMs >= limits_.lockoutMs &&
        now >= r.nextTryMs) {
        r = Record{};
    }
    return r.failures > 0 || r.lockedUntilMs != 0;
}

void LoginThrottle::CountFailure(const std::string& what, Record& r, const Thresholds& t,
                                 const std::string& account, std::int64_t now) {
    ++r.failures;
    r.lastFailureMs = now;
    r.nextTryMs = std::max(r.nextTryMs, now + DelayAfter(r, t));
    if (t.lockoutAfter > 0 && r.failures >= t.lockoutAfter && r.lockedUntilMs == 0) {
        r.lockedUntilMs = now + limits_.lockoutMs;
        r.refusedDuringLock = 0;
        log_.Warning("log-ins " + what + " locked out for " +
                     std::to_string(limits_.lockoutMs / 1000) + " seconds after " +
                     std::to_string(r.failures) + " failed log-ins, the last for " + account);
    }
}

Admission LoginThrottle::BeforeLogin(const std::string& address, const LoginAccount& account) {
    const std::int64_t now = clock_.MonotonicMs();
    const std::string range = AddressRange(address);
    platform::MutexLock lock(mutex_);
    const Thresholds byAddress = AddressThresholds();
    const Thresholds byRange = RangeThresholds();
    const Thresholds byAccount = AccountThresholds();
    Record* a = addresses_.Find(address);
    Record* r = ranges_.Find(range);
    Record* u = accounts_.Find(account.Key());
    if (a != nullptr) {
        Refresh("from IP " + address, *a, byAddress, now);
    }
    if (r != nullptr) {
        Refresh("from the address range " + range, *r, byRange, now);
    }
    if (u != nullptr) {
        Refresh("", *u, byAccount, now);
    }
    for (Record* locked : {a, r}) {
        if (locked != nullptr && locked->lockedUntilMs != 0) {
            ++locked->refusedDuringLock;
            return Refused();
        }
    }
    const bool addressFailed = a != nullptr && a->failures > 0;
    const bool addressDelayed = a != nullptr && a->failures >= byAddress.delayAfter;
    const bool rangeDelayed = r != nullptr && r->failures >= byRange.delayAfter;
    const bool accountDelayed = u != nullptr && u->failures >= byAccount.delayAfter;
    std::int64_t wait = 0;
    if (addressDelayed) {
        wait = std::max(wait, a->nextTryMs - now);
    }
    if (rangeDelayed) {
        wait = std::max(wait, r->nextTryMs - now);
    }
    if (accountDelayed) {
        const std::int64_t accountWait = std::max<std::int64_t>(0, u->nextTryMs - now);
        // An address that has not failed is not queued behind the strangers' tries.
        wait = std::max(
            wait, addressFailed ? accountWait : std::min(accountWait, limits_.maxAccountDelayMs));
    }
    if (wait > limits_.maxDelayMs) {
        return Refused();  // more tries from there are queued than a wait
    }
    const std::int64_t turn = now + wait;
    Admission admission;
    admission.waitMs = wait;
    const auto take = [](Record& record, std::int64_t next, Admission::Turn& taken) {
        taken = {record.nextTryMs, next};
        record.nextTryMs = next;
    };
    if (addressDelayed) {
        take(*a, turn + DelayAfter(*a, byAddress), admission.address);
    }
    if (rangeDelayed) {
        take(*r, turn + DelayAfter(*r, byRange), admission.range);
    }
    if (accountDelayed && addressFailed) {
        take(*u, std::max(u->nextTryMs, turn + DelayAfter(*u, byAccount)), admission.account);
    }
    return admission;
}

void LoginThrottle::Abandon(const std::string& address, const LoginAccount& account,
                            const Admission& admission) {
    const std::string range = AddressRange(address);
    platform::MutexLock lock(mutex_);
    const auto giveBack = [](Record* record, const Admission::Turn& turn) {
        if (record != nullptr && turn.taken >= 0 && record->nextTryMs == turn.taken) {
            record->nextTryMs = turn.before;
        }
    };
    giveBack(addresses_.Find(address), admission.address);
    giveBack(ranges_.Find(range), admission.range);
    giveBack(accounts_.Find(account.Key()), admission.account);
}

bool LoginThrottle::StillAdmitted(const std::string& address) {
    const std::string range = AddressRange(address);
    platform::MutexLock lock(mutex_);
    for (Record* r : {addresses_.Find(address), ranges_.Find(range)}) {
        if (r != nullptr && r->lockedUntilMs != 0) {
            ++r->refusedDuringLock;
            return false;
        }
    }
    return true;
}

void LoginThrottle::AfterLogin(const std::string& address, const LoginAccount& account, bool ok) {
    const std::int64_t now = clock_.MonotonicMs();
    const std::string range = AddressRange(address);
    platform::MutexLock lock(mutex_);
    if (ok) {
        addresses_.Erase(address);
        return;
    }
    const std::string described = account.Describe();
    CountFailure("from IP " + address, addresses_.Take(address), AddressThresholds(), described,
                 now);
    CountFailure("from the address range " + range, ranges_.Take(range), RangeThresholds(),
                 described, now);
    CountFailure("", accounts_.Take(account.Key()), AccountThresholds(), described, now);
}

void LoginThrottle::Tick() {
    const std::int64_t now = clock_.MonotonicMs();
    platform::MutexLock lock(mutex_);
    const Thresholds byAddress = AddressThresholds();
    const Thresholds byRange = RangeThresholds();
    const Thresholds byAccount = AccountThresholds();
    // The visits run inside EraseIf while this thread holds mutex_, which the analysis cannot
    // follow into a lambda.
    addresses_.EraseIf([&](const std::string& address, Record& r) NO_THREAD_SAFETY_ANALYSIS {
        return !Refresh("from IP " + address, r, byAddress, now);
    });
    ranges_.EraseIf([&](const std::string& range, Record& r) NO_THREAD_SAFETY_ANALYSIS {
        return !Refresh("from the address range " + range, r, byRange, now);
    });
    accounts_.EraseIf([&](const std::string&, Record& r)
                          NO_THREAD_SAFETY_ANALYSIS { return !Refresh("", r, byAccount, now); });
}

}  // namespace quillbox::server
