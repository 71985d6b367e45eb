// Keys of warnings that are logged once for the life of a project's runtime (a path of its tree
// that an upload met as a symbolic link). Any thread; guarded by its own lock.
#pragma once

#include <set>
#include <string>

#include "platform/Mutex.h"

namespace quillbox::server {

class ReportedOnce {
  public:
    // True the first time key is given.
    bool First(const std::string& key) {
        platform::MutexLock lock(mutex_);
        return keys_.insert(key).second;
    }

  private:
    platform::Mutex mutex_;
    std::set<std::string> keys_ GUARDED_BY(mutex_);
};

}  // namespace quillbox::server
