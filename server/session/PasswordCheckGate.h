// Lets only a few password checks run at once on the connection threads: a check holds 16 MiB
// while it runs, and 250 connections logging in together would otherwise hold 4 GiB. Owned by
// the core, shared with every connection through its SessionContext; any thread.
#pragma once

#include <semaphore>
#include <string_view>

#include "common/crypto/StoredPassword.h"

namespace quillbox::server {

class PasswordCheckGate {
  public:
    static constexpr int kConcurrentChecks = 4;

    PasswordCheckGate() : free_(kConcurrentChecks) {}
    PasswordCheckGate(const PasswordCheckGate&) = delete;
    PasswordCheckGate& operator=(const PasswordCheckGate&) = delete;

    // Waits for a free place, then checks (see VerifyPassword).
    PasswordVerdict Verify(std::string_view stored, std::string_view password);
    // Waits the same and spends as long as a check, matching nothing.
    void Spend();

  private:
    std::counting_semaphore<kConcurrentChecks> free_;
};

}  // namespace quillbox::server
