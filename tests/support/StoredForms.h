// Whether a stored password text is the salted form that new and changed passwords take, for
// the password it should match.
#pragma once

#include <string>
#include <string_view>

#include "common/crypto/StoredPassword.h"

namespace quillbox::test {

inline bool IsNewFormOf(std::string_view stored, std::string_view password) {
    return FormOfStoredPassword(stored) == StoredPasswordForm::Scrypt &&
           VerifyPassword(stored, password).matches;
}

}  // namespace quillbox::test
