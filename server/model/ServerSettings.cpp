#include "server/model/ServerSettings.h"

#include <array>

namespace quillbox::server {

namespace {

using S = ServerSettings;

// Missing and no-file values differ only for CustomerInstallation and ScanIntervallUserrights.
const std::array<Setting<S>, 30> kTable{{
    {"CustomerInstallation", &S::customerInstallation, true, false},
    {"GlobalKey", &S::globalKey, "", ""},
    {"ActivateRemote", &S::activateRemote, false, false},
    {"PasswordRemote", &S::passwordRemote, "", ""},
    {"ActivateUserPrivileges", &S::activateUserPrivileges, false, false, {}, {}, true},
    {"LogLevel", &S::logLevel, 1, 1, {"Error", "Warning", "Info"}, {}, true},
    {"LogUserActivity", &S::logUserActivity, false, false, {}, {}, true},
    {"ScanIntervallProjects", &S::scanIntervallProjects, 5, 5, {}, {}, true},
    {"ScanIntervallUserrights", &S::scanIntervallUserrights, 5, 1, {}, {}, true},
    {"TCPIPListenPort", &S::tcpipListenPort, 50000, 50000},
    {"DeleteEmptyFolders", &S::deleteEmptyFolders, false, false, {}, {}, true},
    {"KeepVersions", &S::keepVersions, true, true},
    {"VersionsKeepDays", &S::versionsKeepDays, 30, 30, {}, 0},
    {"VersionsMaxMiB", &S::versionsMaxMiB, 1024, 1024, {}, 0},
    // Keys of our own, so that strangers cannot hold every connection slot.
    {"LoginTimeoutSeconds", &S::loginTimeoutSeconds, 30, 30, {}, 1, true},
    {"MaxConnections", &S::maxConnections, 250, 250, {}, 1, true},
    {"MaxConnectionsPerAddress", &S::maxConnectionsPerAddress, 32, 32, {}, 1, true},
    // And so that nobody guesses passwords at the network's pace.
    {"LoginDelayAfterFailures", &S::loginDelayAfterFailures, 3, 3, {}, 1, true},
    {"LoginDelayMaxSeconds", &S::loginDelayMaxSeconds, 30, 30, {}, 1, true},
    {"LoginLockoutAfterFailures", &S::loginLockoutAfterFailures, 10, 10, {}, 1, true},
    {"LoginLockoutSeconds", &S::loginLockoutSeconds, 600, 600, {}, 1, true},
    {"LoginUserDelayMaxSeconds", &S::loginUserDelayMaxSeconds, 2, 2, {}, 0, true},
    {"LoginFailuresPerConnection", &S::loginFailuresPerConnection, 5, 5, {}, 1, true},
    {"PreLoginSlots", &S::preLoginSlots, 100, 100, {}, 1, true},
    {"PreLoginSlotsPerAddress", &S::preLoginSlotsPerAddress, 8, 8, {}, 1, true},
    {"PreLoginSlotsPerRange", &S::preLoginSlotsPerRange, 32, 32, {}, 1, true},
    {"NewConnectionsPerSecondPerAddress",
     &S::newConnectionsPerSecondPerAddress,
     20,
     20,
     {},
     1,
     true},
    // An installation from before the own protocol keeps serving its clients.
    {"AcceptOlderClients", &S::acceptOlderClients, true, true, {}, {}, true},
    {"ListenAddress", &S::listenAddress, "", ""},
    // The most folders a project's watcher may watch (-1: the system's limit alone); beyond it
    // the project is walked in full at the scan interval.
    {"WatchFolderLimit", &S::watchFolderLimit, -1, -1, {}, -1},
}};

}  // namespace

std::span<const Setting<ServerSettings>> ServerSettings::Table() {
    return kTable;
}

ServerSettings ServerSettings::NoFileDefaults() {
    ServerSettings s;
    ApplyNoFileDefaults(Table(), s);
    return s;
}

}  // namespace quillbox::server
