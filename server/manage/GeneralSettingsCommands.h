// The administration commands on the settings of General: get and set by name, with the checks
// of --check-config, and the secrets kept off the command line. Any thread; works on the editor
// it is given.
#pragma once

#include <cstddef>
#include <string>

#include "server/manage/ConfigurationEditor.h"

namespace quillbox::server {

// Shorter global keys are refused: the key is all that keeps strangers off the old wire.
inline constexpr std::size_t kMinGlobalKeyLength = 16;

// The names of the General settings, comma-separated, for the usage text.
std::string GeneralSettingNames();

// "get KEY": the file's text, or what the server reads without one ("5 (not set: the default)");
// an unknown key or a secret kept from the screen is refused.
EditOutcome ShowGeneralSetting(const ConfigurationEditor& editor, const std::string& key);

// "set KEY VALUE": the change after the checks; PasswordRemote is refused (set-remote-password).
EditOutcome SetGeneralSetting(ConfigurationEditor& editor, const std::string& key,
                              const std::string& value);

// The remote-administration password's hash, and the switch that lets the remote tool in.
EditOutcome SetRemotePassword(ConfigurationEditor& editor, const std::string& passwordHash);

}  // namespace quillbox::server
