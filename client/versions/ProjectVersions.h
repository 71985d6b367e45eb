// The version store of one client project, with the limits of the client's settings.
#pragma once

#include <string>

#include "client/ClientConfiguration.h"
#include "client/ClientFolders.h"
#include "common/versions/VersionStore.h"

namespace quillbox::client {

inline VersionStore ProjectVersionStore(const ClientConfiguration& config,
                                        const ClientFolders& folders, const std::string& project,
                                        const platform::Clock& clock) {
    return VersionStore(
        folders.ProjectVersions(project),
        {config.versionsKeepDays, static_cast<std::uint64_t>(config.versionsMaxMiB)}, clock);
}

}  // namespace quillbox::client
