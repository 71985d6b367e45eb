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

    // "%d_%m_%y %H_%M_%S", e.g. "07_03_17 14_05_09".
    static std::string Stamp(const platform::LocalTime& t);

    // Copies source to "<folder>\<stamp>_<suffix>", replacing a backup of that name unless
    // keepExisting (then an existing backup of that name counts as made). Backups hold keys and
    // hashes: the folder is made with 0700, the copy gets 0600. Returns the backup's path, or
    // empty when nothing was copied.
    std::string Copy(const std::string& source, const std::string& suffix,
                     bool keepExisting = false) const;

    const std::string& Folder() const { return folder_; }

  private:
    const platform::Clock& clock_;
    std::string folder_;
};

}  // namespace quillbox::server
