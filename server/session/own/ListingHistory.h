// The listings the server has sent by difference, per project and user: each one's SHA-256 and
// the digests of its folder elements, so that a client holding one gets only the difference to
// the current one. A few per user, in memory only (a restart starts with none). Any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Mutex.h"
#include "protocol/own/Content.h"

namespace quillbox::server {

class ListingHistory {
  public:
    using Bodies = std::shared_ptr<const std::vector<std::uint64_t>>;
    static constexpr std::size_t kPerUser = 8;

    void Remember(const std::string& project, const std::string& user,
                  const protocol::own::Sha256Digest& digest, Bodies bodies);
    // The folder digests of the listing with this digest; none when it is not remembered.
    Bodies Find(const std::string& project, const std::string& user,
                const protocol::own::Sha256Digest& digest) const;

  private:
    struct Entry {
        protocol::own::Sha256Digest digest;
        Bodies bodies;
    };
    mutable platform::Mutex mutex_;
    std::map<std::string, std::deque<Entry>> entries_ GUARDED_BY(mutex_);  // by project '\n' user
};

}  // namespace quillbox::server
