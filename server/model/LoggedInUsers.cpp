#include "server/model/LoggedInUsers.h"

#include <algorithm>

namespace quillbox::server {

void LoggedInUsers::Add(const void* key, LoggedInUser user) {
    platform::MutexLock lock(mutex_);
    users_[key] = {++count_, std::move(user)};
}

void LoggedInUsers::Remove(const void* key) {
    platform::MutexLock lock(mutex_);
    users_.erase(key);
}

std::vector<LoggedInUser> LoggedInUsers::Now() const {
    std::vector<std::pair<std::uint64_t, LoggedInUser>> ordered;
    {
        platform::MutexLock lock(mutex_);
        for (const auto& [key, entry] : users_) {
            ordered.push_back(entry);
        }
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LoggedInUser> out;
    for (auto& [n, user] : ordered) {
        out.push_back(std::move(user));
    }
    return out;
}

}  // namespace quillbox::server
