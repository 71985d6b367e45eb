// What the core does with an XML file the remote tool uploaded (ConfigFileReceived): a
// server configuration replaces the running one, a rights file updates a project's rights, and
// anything else stays where it is. Core thread only.
#pragma once

#include <functional>
#include <string>

#include "common/log/LogEntry.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::server {

class ConfigurationReplacement;

enum class UploadedFileKind { Neither, ServerConfiguration, RightsFile };
enum class UploadedFileOutcome { Ignored, ConfigurationReplaced, RightsUpdated };

// A server configuration has a GlobalKey in General; a rights file a Projectname under
// UserRights. Neither for a file that cannot be loaded.
UploadedFileKind ClassifyUploadedFile(const std::string& path);

// Sorts the file and applies it: a configuration through replacement.Replace (config is the
// core's document of the configuration), a rights file through updateRights (the rights
// update, called with the path; false when the server has no such project).
// ConfigurationReplaced means the core must now stop and start. A file that is not applied
// is named in a Warning on log, with the reason.
UploadedFileOutcome ApplyUploadedConfigFile(
    const std::string& path, XmlConfigDocument& config, const ConfigurationReplacement& replacement,
    const std::function<bool(const std::string& path)>& updateRights, const LogTarget& log);

}  // namespace quillbox::server
