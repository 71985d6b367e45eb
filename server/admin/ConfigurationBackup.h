// Copies of configuration files into the backup folder, named with the local time of the copy.
// Any thread, for distinct files; the backups are never deleted by the server.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "server/model/ServerPaths.h"

namespace quillbox::server {

class ConfigurationBackup {
  public:
    static constexpr const char* kOld = "ServerConfig_old.xml";
    static constexpr const char* kNew = "ServerConfig_New.xml";
    static constexpr const char* kDownload = "ServerConfig_Download.xml";

    explicit ConfigurationBackup(const platform::Clock& clock,
                                 std::string folder = ServerPaths{}.backup);

    // ISO date and time, so that names sort by time: "2017-03-07_14-05-09".
    static std::string Stamp(const platform::LocalTime& t);

    // "<folder>\<stamp>_<nn>_<suffix>" with the first counter nn (01 to 99) whose name is free:
    // several backups within one second neither overwrite each other nor sort out of order.
    // Empty when all 99 are taken.
    static std::string FreeName(const std::string& folder, const platform::LocalTime& t,
                                const std::string& suffix);

    // Copies source to a free name of this second. Backups hold keys and hashes: the folder is
    // made with 0700, the copy gets 0600. Returns the backup's path, or empty when nothing was
    // copied.
    std::string Copy(const std::string& source, const std::string& suffix) const;

    const std::string& Folder() const { return folder_; }

  private:
    const platform::Clock& clock_;
    std::string folder_;
};

}  // namespace quillbox::server
