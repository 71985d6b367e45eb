#include "server/session/own/ListingDigestCache.h"

namespace quillbox::server {

std::optional<ListingDigestCache::Known> ListingDigestCache::Find(
    const std::string& path, const platform::fs::FileIdentity& identity) const {
    platform::MutexLock hold(mutex_);
    const auto found = entries_.find(path);
    if (found == entries_.end() || !(found->second.identity == identity)) {
        return std::nullopt;
    }
    return found->second.known;
}

void ListingDigestCache::Remember(const std::string& path,
                                  const platform::fs::FileIdentity& identity, Known known) {
    platform::MutexLock hold(mutex_);
    entries_.insert_or_assign(path, Entry{identity, std::move(known)});
}

}  // namespace quillbox::server
