// "QuillboxServer admin": the administration commands for a server's working folder (projects,
// users, groups, folder rights), secrets from stdin, changes written through the configuration
// document and a running server asked to reload. Main thread of the program, before any other
// thread starts: it may change the working directory and the process's user.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quillbox::server {

struct AdminEnvironment {
    std::string callersFolder;   // relative paths on the command line are taken from here
    std::string defaultWorkdir;  // the working folder without --workdir (the program's folder)
    const platform::Clock* clock = nullptr;  // the system clock when null
    // Where init looks for QuillboxServer_default.xml and ~RootRights_default.xml, in order.
    std::vector<std::string> defaultFilesFolders;
};

// The folders the installed program's default files lie in: share/quillbox/config beside its
// bin folder (a system installation), or config beside it (a distribution folder).
std::vector<std::string> InstalledDefaultFilesFolders(const std::string& executableFolder);

// args: what follows "admin". Exit code 0 when the command did what it says, 1 when it was
// refused or failed (the reason on err), 2 for a usage error.
int RunAdminCommandLine(std::span<const std::string> args, const AdminEnvironment& environment,
                        std::istream& in, std::ostream& out, std::ostream& err);

std::string AdminUsage();

}  // namespace quillbox::server
