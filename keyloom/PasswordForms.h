// "Generate" of Keyloom without its dialog: the two stored forms of one password.
// Stateless; any thread. Results belong to the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/crypto/Credentials.h"

namespace quillbox::keyloom {

struct PasswordForms {
    std::string passwordHash;       // what the server configuration stores
    std::string encryptedPassword;  // what the client configuration stores
};

// Empty when the password is longer than both forms can hold in full (243 characters): a
// shortened password would give texts that no longer match what setup and the server compute.
std::optional<PasswordForms> GeneratePasswordForms(
    std::string_view password, std::string_view clientPasswordKey = kDefaultClientPasswordKey);

std::string PasswordTooLongText();

}  // namespace quillbox::keyloom
