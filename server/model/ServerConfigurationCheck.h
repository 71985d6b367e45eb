// What is wrong with a server configuration file, every problem with its line: XML that is not
// well-formed, unknown or out-of-range settings, projects and users the server leaves out and
// why, root folders that do not exist. The running server never calls this except to decide
// whether a reload can read the file; any thread; relative roots are taken from the current
// working directory (the server's working folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xmlconfig/ConfigurationCheck.h"

namespace quillbox::server {

ConfigurationProblems CheckServerConfiguration(const std::string& path);

// Why the file cannot serve as a configuration at all (missing, not well-formed, another root
// element), as "file:line: reason" with displayName (default: the path) as the file; nothing
// when it can be read.
std::optional<std::string> UnreadableServerConfiguration(const std::string& path,
                                                         const std::string& displayName = {});

// Why text cannot be the value of the General setting key, as --check-config would say it
// (unknown names, texts that read other than they look, values out of range); nothing when it
// reads as it looks.
std::optional<std::string> GeneralSettingProblem(std::string_view key, std::string_view text);

}  // namespace quillbox::server
