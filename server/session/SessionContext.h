// What a connection's SessionHandler receives from its slot when the connection is handed over:
// references to the core and copies of the settings. Copied into the connection thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/log/LogEntry.h"
#include "common/versions/VersionStore.h"
#include "platform/MessageLoop.h"
#include "server/logs/AnonymousWarningLimit.h"
#include "server/logs/UserActivityLog.h"
#include "server/model/LoggedInUsers.h"
#include "server/model/ProjectList.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/session/LoginThrottle.h"
#include "server/session/SessionNotices.h"

namespace quillbox::protocol::own {
class TlsContext;
}

namespace quillbox::server {

class PasswordCheckGate;
class SubscriptionHub;
class ListingHistory;
class ListingDigestCache;

struct SessionContext {
    platform::MessageTarget<SessionNotice> owner;  // the server core's queue
    LogTarget log;                                 // invalid: no log lines
    std::shared_ptr<ProjectList> projects;
    std::shared_ptr<ProjectRuntimeTable> runtimes;  // locks and sizes of the same projects
    std::shared_ptr<UserActivityLog> userActivity;
    // The Warning lines that all connections not logged in may write together; none: only
    // each connection's own limit applies.
    std::shared_ptr<AnonymousWarningLimit> anonymousWarnings;
    int slotNumber = 0;
    bool logUserActivity = false;
    std::string globalKey;
    std::string remotePasswordHash;
    bool remoteAdministrationOn = false;
    // The core's limit on password checks running at once; none: checks are not limited.
    std::shared_ptr<PasswordCheckGate> passwordChecks;
    int loginTimeoutSeconds = 30;  // ticks a connection has to log in
    // The slot's mark that somebody logged in on the connection, which stops its login limit;
    // set before the login is answered, so the peer never sees a login the limit still ends.
    std::atomic<bool>* loggedInMark = nullptr;
    // Who is logged in now, for the server's window; none: nobody keeps count.
    std::shared_ptr<LoggedInUsers> loggedInUsers;
    // Failed log-ins of all connections (null: none are counted), the unsuccessful tries after
    // which one connection is closed (0: never), and the wait for a try's turn, which the slot's
    // thread provides: false when the server stops or the connection is to end meanwhile.
    std::shared_ptr<LoginThrottle> loginThrottle;
    int loginFailuresPerConnection = 0;
    std::function<bool(std::int64_t ms)> pauseForLogin;
    // What uploads replace and deletions remove goes into the project's versions folder.
    bool keepVersions = false;
    VersionStore::Limits versionLimits;
    // Which start of the core filled the slot; carried by the counter messages so that a message
    // of a connection from before a restart does not change the new run's counters.
    std::uintptr_t run = 0;
    // The own protocol's TLS side with the server's identity; none: such connections are closed.
    std::shared_ptr<protocol::own::TlsContext> tls;
    // Peers that speak only the old wire are served.
    bool acceptOlderClients = true;
    // Where subscribed own-protocol connections go; none: SUBSCRIBE is refused.
    std::shared_ptr<SubscriptionHub> subscriptions;
    // The listings sent by difference; none: LISTING_SINCE is not offered.
    std::shared_ptr<ListingHistory> listings;
    // The digests of the current listing files; none: every LISTING_SINCE reads its file whole.
    std::shared_ptr<ListingDigestCache> listingDigests;
};

}  // namespace quillbox::server
