// What is wrong with a client configuration file, every problem with its line: XML that is not
// well-formed, unknown or out-of-range settings, projects the client leaves out and why, root
// folders that do not exist. Any thread; relative roots are taken from the current working
// directory (the client's working folder).
#pragma once

#include <optional>
#include <string>

#include "xmlconfig/ConfigurationCheck.h"

namespace quillbox::client {

ConfigurationProblems CheckClientConfiguration(const std::string& path);

// Why the file cannot serve as a configuration at all, as "file:line: reason" with displayName
// (default: the path) as the file; nothing when it can be read.
std::optional<std::string> UnreadableClientConfiguration(const std::string& path,
                                                         const std::string& displayName = {});

}  // namespace quillbox::client
