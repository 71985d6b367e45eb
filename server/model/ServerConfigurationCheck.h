// What is wrong with a server configuration file, every problem with its line: XML that is not
// well-formed, unknown or out-of-range settings, projects and users the server leaves out and
// why, root folders that do not exist. The running server never calls this except to decide
// whether a reload can read the file; any thread; relative roots are taken from the current
// working directory (the server's working folder).
#pragma once

#include <optional>
#include <string>

#include "xmlconfig/ConfigurationCheck.h"

namespace quillbox::server {

ConfigurationProblems CheckServerConfiguration(const std::string& path);

// Why the file cannot serve as a configuration at all (missing, not well-formed, another root
// element), as "file:line: reason" with displayName (default: the path) as the file; nothing
// when it can be read.
std::optional<std::string> UnreadableServerConfiguration(const std::string& path,
                                                         const std::string& displayName = {});

}  // namespace quillbox::server
