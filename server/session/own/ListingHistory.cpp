#include "server/session/own/ListingHistory.h"

#include <algorithm>

namespace quillbox::server {

namespace {

std::string Key(const std::string& project, const std::string& user) {
    return project + '\n' + user;
}

}  // namespace

void ListingHistory::Remember(const std::string& project, const std::string& user,
                              const protocol::own::Sha256Digest& digest, Bodies bodies) {
    platform::MutexLock hold(mutex_);
    std::deque<Entry>& list = entries_[Key(project, user)];
    std::erase_if(list, [&](const Entry& e) { return e.digest == digest; });
    list.push_back({digest, std::move(bodies)});
    while (list.size() > kPerUser) {
        list.pop_front();
    }
}

ListingHistory::Bodies ListingHistory::Find(const std::string& project, const std::string& user,
                                            const protocol::own::Sha256Digest& digest) const {
    platform::MutexLock hold(mutex_);
    const auto found = entries_.find(Key(project, user));
    if (found == entries_.end()) {
        return nullptr;
    }
    for (const Entry& e : found->second) {
        if (e.digest == digest) {
            return e.bodies;
        }
    }
    return nullptr;
}

}  // namespace quillbox::server
