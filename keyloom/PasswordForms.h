// "Generate" of Keyloom without its dialog: the stored forms of one password.
// Stateless; any thread. Results belong to the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/crypto/Credentials.h"
#include "common/crypto/StoredPassword.h"

namespace quillbox::keyloom {

struct PasswordForms {
    std::string passwordHash;       // the old form the server configuration still accepts
    std::string encryptedPassword;  // what the client configuration stores
    // The form the server stores for new passwords: salted afresh each time, so it differs on
    // every call. Empty only when the crypto library cannot compute it.
    std::string storedPassword;
};

// Empty when the password is longer than both forms can hold in full (243 characters): a
// shortened password would give texts that no longer match what setup and the server compute.
std::optional<PasswordForms> GeneratePasswordForms(
    std::string_view password, std::string_view clientPasswordKey = kDefaultClientPasswordKey);

std::string PasswordTooLongText();
// Shown instead of the forms of an empty password, which would let anyone with the name in.
std::string EmptyPasswordText();
std::string NoStoredFormText();

}  // namespace quillbox::keyloom
