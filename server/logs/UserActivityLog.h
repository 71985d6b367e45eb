// The monthly user-activity file "logs\Server UserLog %d_%02d.log". Shared by all connection
// threads of one server core; writes are serialised so that no line is lost.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/Mutex.h"

namespace quillbox::server {

class UserActivityLog {
  public:
    explicit UserActivityLog(const platform::Clock& clock) : clock_(clock) {}
    UserActivityLog(const UserActivityLog&) = delete;
    UserActivityLog& operator=(const UserActivityLog&) = delete;

    // Stamps the text with the local time and appends it to the month's file of that time.
    void Write(const std::string& text);

  private:
    const platform::Clock& clock_;
    platform::Mutex writeMutex_;  // guards the open-append-close of the monthly file
};

}  // namespace quillbox::server
