#include "server/session/PasswordCheckGate.h"

namespace quillbox::server {
namespace {

class Place {
  public:
    explicit Place(std::counting_semaphore<PasswordCheckGate::kConcurrentChecks>& free)
        : free_(free) {
        free_.acquire();
    }
    ~Place() { free_.release(); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

  private:
    std::counting_semaphore<PasswordCheckGate::kConcurrentChecks>& free_;
};

}  // namespace

PasswordVerdict PasswordCheckGate::Verify(std::string_view stored, std::string_view password) {
    const Place place(free_);
    return VerifyPassword(stored, password);
}

void PasswordCheckGate::Spend() {
    const Place place(free_);
    SpendPasswordCheck();
}

}  // namespace quillbox::server
