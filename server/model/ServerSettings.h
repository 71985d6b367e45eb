// The server's settings from the General element of its configuration. Filled by the configuration
// load on the core thread; other threads get copies (connection slots) and never the original.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox::server {

struct ServerSettings {
    std::string globalKey;
    std::string passwordRemote;  // hash of the remote-administration password
    bool activateRemote = false;
    bool activateUserPrivileges = false;
    std::int32_t logLevel = 1;
    bool logUserActivity = false;
    std::int32_t scanIntervallProjects = 5;    // minutes
    std::int32_t scanIntervallUserrights = 1;  // minutes
    std::int32_t tcpipListenPort = 50000;
    bool deleteEmptyFolders = false;
    bool customerInstallation = false;

    // The values used when the configuration file cannot be loaded at all.
    static ServerSettings NoFileDefaults() { return ServerSettings{}; }
};

}  // namespace quillbox::server
