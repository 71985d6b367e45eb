// The SHA-256 of each user's current listing file, remembered with the file's identity, so that
// a client already holding that listing is answered without the server reading the file whole.
// Filled by the first request that reads a version of the file; any mismatch of the identity
// means: read and hash again. Any thread; in memory only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Mutex.h"
#include "protocol/own/Content.h"

namespace quillbox::server {

class ListingDigestCache {
  public:
    struct Known {
        protocol::own::Sha256Digest digest{};
        std::shared_ptr<const std::vector<std::uint64_t>> bodies;  // as ListingHistory keeps them
        // The difference sent to a client holding this listing; none: the whole file is sent.
        std::shared_ptr<const std::string> unchanged;
    };

    // What is known of the file at path, only if it still has this identity.
    std::optional<Known> Find(const std::string& path,
                              const platform::fs::FileIdentity& identity) const;
    void Remember(const std::string& path, const platform::fs::FileIdentity& identity, Known known);

  private:
    struct Entry {
        platform::fs::FileIdentity identity;
        Known known;
    };
    mutable platform::Mutex mutex_;
    std::map<std::string, Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace quillbox::server
