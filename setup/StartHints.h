// The closing lines of a completed installation: how to start the program on this machine and
// what the next machine needs from this one. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "setup/InstallValues.h"

namespace quillbox::setup {

std::vector<std::string> ServerStartHints(const ServerInstallValues& values);
std::vector<std::string> ClientStartHints(const ClientInstallValues& values);

}  // namespace quillbox::setup
