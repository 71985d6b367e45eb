// Who is logged in on the server now: one line per connection with a user logged in, for the
// server's window. Sessions add themselves at the log-in and go at the log-out or the end of
// their connection. Any thread; shared (shared_ptr) by the core and the connections.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Mutex.h"

namespace quillbox::server {

struct LoggedInUser {
    std::string user;
    std::string project;
    std::string address;  // the peer's
    std::string since;    // "2024-05-01 12:00:03", local time
    bool operator==(const LoggedInUser&) const = default;
};

class LoggedInUsers {
  public:
    // key: what names the connection (its session), until Remove.
    void Add(const void* key, LoggedInUser user);
    void Remove(const void* key);
    // In the order of the log-ins.
    std::vector<LoggedInUser> Now() const;

  private:
    mutable platform::Mutex mutex_;
    std::map<const void*, std::pair<std::uint64_t, LoggedInUser>> users_ GUARDED_BY(mutex_);
    std::uint64_t count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace quillbox::server
