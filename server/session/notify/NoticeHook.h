// Connects the projects' scans to the subscribed connections: a user's listing that changed
// becomes a notice for those subscribed to it. The observer runs on the project thread.
#pragma once

#include <memory>

#include "server/model/ServerProject.h"
#include "server/model/ServerUser.h"
#include "server/scan/ScanPublication.h"
#include "server/session/notify/SubscriptionHub.h"

namespace quillbox::server {

inline ScanPublishedObserver NoticesOf(const std::shared_ptr<SubscriptionHub>& hub) {
    // Weak: a project thread that outlives the run must not keep the run's hub alive.
    return [weak = std::weak_ptr<SubscriptionHub>(hub)](const ScanPublication& publication) {
        const auto hub = weak.lock();
        if (!hub) {
            return;
        }
        for (const std::size_t u : publication.changedUsers) {
            if (u < publication.project.users.size()) {
                hub->ResultChanged(publication.project.name,
                                   publication.project.users[u]->userName);
            }
        }
    };
}

}  // namespace quillbox::server
