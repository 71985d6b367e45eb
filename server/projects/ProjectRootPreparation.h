// Prepares the project roots of a standard installation before the project threads start:
// forces root n to ".\Rootfolder\Project%d", creates it and gives it a copy of the default
// rights file. Runs on the core thread after the configuration load.
#pragma once

#include <string>

#include "server/model/ProjectList.h"
#include "server/model/ServerSettings.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::server {

constexpr const char* kDefaultRootRightsPath = "~RootRights_default.xml";

// Nothing happens when customerInstallation is set. A changed root is written into the
// project's element of the loaded configuration, which is saved once at the end when any root
// changed. Paths are relative to the working directory.
void PrepareProjectRoots(const ServerSettings& settings, ProjectList& projects,
                         XmlConfigDocument& configuration,
                         const std::string& defaultRightsPath = kDefaultRootRightsPath);

}  // namespace quillbox::server
