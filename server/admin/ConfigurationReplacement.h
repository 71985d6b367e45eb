// Replaces the server configuration by an uploaded one: the six General settings of the upload
// are merged into the running file, its projects are replaced by the upload's (copied as text),
// and the old, the new and the uploaded file are kept as backups. Core thread only.
#pragma once

#include <string>

#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "server/admin/ConfigurationBackup.h"
#include "server/model/ServerPaths.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::server {

class ConfigurationReplacement {
  public:
    static constexpr const char* kUpdatedText = "Server config updated";

    ConfigurationReplacement(const platform::Clock& clock, LogTarget log,
                             std::string configPath = ServerPaths{}.ConfigFile(),
                             std::string backupFolder = ServerPaths{}.backup);

    // Replaces the file at the configuration path with the merge of itself and the upload, and
    // leaves the result loaded in config; the upload is deleted. True when the configuration
    // was replaced: the core must then restart to use it. False when the upload or the current
    // file cannot be loaded or the merged file cannot be written; then config, the file and the
    // upload stay as they were.
    bool Replace(XmlConfigDocument& config, const std::string& uploadPath) const;

  private:
    LogTarget log_;
    std::string configPath_;
    ConfigurationBackup backup_;
};

}  // namespace quillbox::server
