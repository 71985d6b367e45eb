// The server's settings from the General element of its configuration, and the table that names
// each key with its defaults. Filled by the configuration load on the core thread; other threads
// get copies (connection slots) and never the original.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/versions/VersionStore.h"
#include "xmlconfig/SettingsTable.h"

namespace quillbox::server {

struct ServerSettings {
    std::string globalKey;
    std::string passwordRemote;  // hash of the remote-administration password
    bool activateRemote{};
    bool activateUserPrivileges{};
    std::int32_t logLevel{};
    bool logUserActivity{};
    std::int32_t scanIntervallProjects{};    // minutes
    std::int32_t scanIntervallUserrights{};  // minutes
    std::int32_t tcpipListenPort{};
    bool deleteEmptyFolders{};
    bool customerInstallation{};
    // What uploads replace and deletions remove is kept, per project, this long and this much.
    bool keepVersions{};
    std::int32_t versionsKeepDays{};
    std::int32_t versionsMaxMiB{};
    // A connection that has not logged in (user or remote tool) after this many seconds is
    // closed, whatever it sends; a logged-in one keeps the idle time-out alone.
    std::int32_t loginTimeoutSeconds{};
    // Connections one peer address may hold at once; more are closed at once.
    std::int32_t maxConnections{};  // connections served at once
    std::int32_t maxConnectionsPerAddress{};
    // Failed log-ins: from this many on, each try from the address waits (doubling up to the
    // cap); from the lock-out count on, the address is refused for the lock-out time. Failures
    // for one user slow that user's tries; an address that has not failed waits at most the
    // user delay cap. A connection is closed after this many unsuccessful tries.
    std::int32_t loginDelayAfterFailures{};
    std::int32_t loginDelayMaxSeconds{};
    std::int32_t loginLockoutAfterFailures{};
    std::int32_t loginLockoutSeconds{};
    std::int32_t loginUserDelayMaxSeconds{};
    std::int32_t loginFailuresPerConnection{};
    // Slots that connections not yet logged in may hold together, per address and per range
    // (/24, /64); the rest stay for sessions that log in. Beyond this many new connections a
    // second, an address's further ones are closed at once.
    std::int32_t preLoginSlots{};
    std::int32_t preLoginSlotsPerAddress{};
    std::int32_t preLoginSlotsPerRange{};
    std::int32_t newConnectionsPerSecondPerAddress{};
    // Peers that speak only the old wire are served (FALSE: their connections are closed).
    bool acceptOlderClients{};
    // The address or host name the server listens on; empty: every IPv6 and IPv4 address.
    std::string listenAddress;
    // The most folders one project's watcher may watch; -1: only the system's limit applies.
    std::int32_t watchFolderLimit{};

    // Every key of General in reading order, with its value when missing and when there is no
    // file.
    static std::span<const Setting<ServerSettings>> Table();
    // The values used when the configuration file cannot be loaded at all.
    static ServerSettings NoFileDefaults();
};

// The limits of the versions folders that the settings set.
inline VersionStore::Limits VersionLimits(const ServerSettings& s) {
    return {s.versionsKeepDays, static_cast<std::uint64_t>(s.versionsMaxMiB)};
}

}  // namespace quillbox::server
