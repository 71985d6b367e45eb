// Connects the projects' scans to the subscribed connections: a user's listing that changed
// becomes a notice for those subscribed to it. Called by the core thread before the project
// threads start.
#pragma once

#include <memory>

#include "server/model/ProjectRuntimeTable.h"
#include "server/session/notify/SubscriptionHub.h"

namespace quillbox::server {

inline void ConnectNotices(const ProjectRuntimeTable& runtimes,
                           const std::shared_ptr<SubscriptionHub>& hub) {
    // Weak: a project thread that outlives the run must not keep the run's hub alive.
    const std::weak_ptr<SubscriptionHub> weak = hub;
    for (int i = 0; i < runtimes.Length(); ++i) {
        runtimes.At(i)->onResultChanged = [weak](const ServerProject& project,
                                                 const ServerUser& user) {
            if (const auto hub = weak.lock()) {
                hub->ResultChanged(project.name, user.userName);
            }
        };
    }
}

}  // namespace quillbox::server
