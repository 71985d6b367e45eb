// A session reporter that drops everything: for tests and benchmarks that judge a session by
// its results, not by what it reports.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/SessionReporter.h"

namespace quillbox::test {

class QuietReporter : public protocol::SessionReporter {
  public:
    void Log(std::int32_t, const std::string&) override {}
    void Balloon(const std::string&) override {}
    void UserActivity(const std::string&) override {}
    void RenewSession() override {}
    void PasswordChanged() override {}
    void FilesReceived(const std::string&) override {}
};

}  // namespace quillbox::test
