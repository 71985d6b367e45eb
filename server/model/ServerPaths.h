// Every folder and file of the server's working directory: the one owner of these paths. Plain
// values, copied wherever they are needed; tests point the folders at a temporary folder.
#pragma once

#include <string>
#include <string_view>

#include "common/program/WorkingFolders.h"

namespace quillbox::server {

struct ServerPaths {
    std::string config = kConfigFolder;  // configuration, scan results, obsolete-folder list
    std::string temp = kTempFolder;      // transfer archives of the connections
    std::string backup = kBackupFolder;  // copies of replaced configuration and rights files
    std::string logs = kLogsFolder;
    std::string rootfolder = kRootfolderFolder;  // project roots of a standard installation
    std::string versions = kVersionsFolder;      // what uploads replaced and deletions removed

    std::string ConfigFile() const { return WorkingPath(config, "QuillboxServer.xml"); }
    // Locked by whoever reads, changes and writes the configuration file (the server storing a
    // password, an administration command), so that neither loses the other's change.
    std::string ConfigLockFile() const { return WorkingPath(config, "QuillboxServer.xml.lock"); }
    // Held by the running server, so that the administration commands can ask it to reload.
    std::string PidFile() const { return WorkingPath(".", "QuillboxServer.pid"); }
    std::string ObsoleteFoldersFile() const { return WorkingPath(config, "ObsoleteFolders.xml"); }
    // Versions\%s (project; "/" and "\" become "_")
    std::string ProjectVersions(std::string_view project) const;
    // Rootfolder\Project%d
    std::string StandardProjectRoot(int n) const;
    // The remote tool's log archive: one name for all connections.
    std::string ServerLogsArchive() const { return WorkingPath(temp, "serverlogs.zip"); }
    // Temp\XMLConfig_%d.zip and Temp\transfer_%d.dat of a configuration upload (slot), and the
    // name the core gets the unpacked file under.
    std::string ConfigUploadArchive(int slot) const;
    std::string ConfigUploadUnpacked(int slot) const;
    std::string UploadedConfigFile(std::string_view name) const { return WorkingPath(temp, name); }
    // Temp\transfer.dat, what a project thread clears at its start.
    std::string TransferLeftover() const { return WorkingPath(temp, "transfer.dat"); }
};

}  // namespace quillbox::server
