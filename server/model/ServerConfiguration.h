// Loads ".\Config\QuillboxServer.xml" into ServerSettings and a ProjectList. Runs on the core
// thread before any thread that uses the list starts; the document stays loaded in the caller's
// XmlConfigDocument for later writes. The returned list belongs to the caller.
#pragma once

#include <memory>
#include <string>

#include "server/model/ProjectList.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerSettings.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::server {

constexpr const char* kServerConfigRoot = "QuillboxServer_Config";

struct LoadedConfiguration {
    ServerSettings settings;
    std::shared_ptr<ProjectList> projects;
};

// Never fails: a missing or broken file gives the defaults and an empty list.
LoadedConfiguration LoadServerConfiguration(XmlConfigDocument& document,
                                            const std::string& path = ServerPaths{}.ConfigFile());

// The element names ("ProjectN", "UserM") under which the loader would find that user of that
// project in doc as it is now; empty names when there is none.
struct UserElementNames {
    std::string project;
    std::string user;
};
UserElementNames FindUserElements(const XmlConfigDocument& doc, const std::string& projectName,
                                  const std::string& userName);

}  // namespace quillbox::server
