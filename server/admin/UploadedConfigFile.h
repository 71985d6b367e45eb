// What the core does with an XML file the remote tool uploaded (WM_CONFIG_FILE_RECEIVED): a
// server configuration replaces the running one, a rights file updates a project's rights, and
// anything else stays where it is. Core thread only.
#pragma once

#include <functional>
#include <string>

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
// update, called with the path). ConfigurationReplaced means the core must now stop and start.
UploadedFileOutcome ApplyUploadedConfigFile(
    const std::string& path, XmlConfigDocument& config, const ConfigurationReplacement& replacement,
    const std::function<void(const std::string& path)>& updateRights);

}  // namespace quillbox::server
