#include "keyloom/PasswordForms.h"

#include <algorithm>

namespace quillbox::keyloom {

std::optional<PasswordForms> GeneratePasswordForms(std::string_view password,
                                                   std::string_view clientPasswordKey) {
    if (!PasswordFitsLimits(password)) {
        return std::nullopt;
    }
    return PasswordForms{HashPassword(password), EncryptClientPassword(password, clientPasswordKey),
                         HashPasswordForStorage(password)};
}

std::string NoStoredFormText() {
    return "The salted password hash cannot be computed: the crypto library refused.";
}

std::string EmptyPasswordText() {
    return "Enter a password: an empty one would let anyone in who knows the user name.";
}

std::string PasswordTooLongText() {
    return "The password is too long: at most " +
           std::to_string(std::min(kMaxHashPasswordLength, kMaxEncryptPasswordLength)) +
           " characters are allowed.";
}

}  // namespace quillbox::keyloom
