// Where the client keeps its files: the configuration and scan results, the transfer archives
// and the logs; the one owner of these paths. Plain values, copied into whoever needs them;
// relative to the working directory unless a test points them elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "common/program/WorkingFolders.h"

namespace quillbox::client {

struct ClientFolders {
    std::string config = kConfigFolder;
    std::string temp = kTempFolder;
    std::string logs = kLogsFolder;
    std::string versions = kVersionsFolder;  // what the synchronisation replaced or deleted

    // Config\QuillboxClient.xml
    std::string ConfigFile() const { return WorkingPath(config, "QuillboxClient.xml"); }
    // QuillboxClient.pid: held while a client runs in this folder.
    std::string PidFile() const { return WorkingPath(".", "QuillboxClient.pid"); }

    // Config\Scanresult_%s.xml and Config\Server_%s.xml (project name; "/" and "\" become "_").
    std::string LocalResultPath(std::string_view project) const;
    std::string ServerResultPath(std::string_view project) const;
    // Versions\%s, the versions folder of a project (name made safe the same way).
    std::string ProjectVersions(std::string_view project) const;
    // Config\Synchronised_%s.txt: the project has been synchronised, so its root must hold its
    // marker.
    std::string SynchronisedPath(std::string_view project) const;
    // Config\Sent_%s.txt: the server steps its listing does not show yet (SentSteps).
    std::string SentStepsPath(std::string_view project) const;
    // Config\Status_%s.txt: what the project is doing, for --status.
    std::string StatusPath(std::string_view project) const;
    // Config\Activity_%s.txt: the project's last files sent, received, deleted, in conflict.
    std::string ActivityPath(std::string_view project) const;
    // Temp\%s.zip and Temp\transfer.dat, as the session names them.
    std::string ArchivePath(std::string_view project) const;
    std::string TransferPath() const;
};

}  // namespace quillbox::client
