// The two stored forms of a password: the salted hash the server keeps, and the reversible
// encrypted form the client keeps. Stateless; any thread. Results belong to the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

// Default of the client setting General/ClientPasswordKey.
inline constexpr std::string_view kDefaultClientPasswordKey = "Hx4LbN7qe2Ds9JuF";
// Mixed into every byte of the client password before encryption.
inline constexpr std::uint8_t kClientPasswordMask = 0x3C;
// Lengths count UTF-16 code units. The salted text must fit 255 characters (12 are the salt);
// the encrypted form stores the length in one byte.
inline constexpr std::size_t kMaxHashPasswordLength = 243;
inline constexpr std::size_t kMaxEncryptPasswordLength = 255;

// The key text's low bytes, zero-padded (or cut) to 16 bytes.
std::array<std::uint8_t, 16> KeyBytes(std::string_view keyText);

// Length of a password in UTF-16 code units (the unit of the limits above).
std::size_t PasswordLength(std::string_view password);
bool PasswordFitsHash(std::string_view password);        // at most kMaxHashPasswordLength
bool PasswordFitsEncryption(std::string_view password);  // at most kMaxEncryptPasswordLength
// Both limits: what a password that is hashed and encrypted (Keyloom, password changes) needs.
bool PasswordFitsLimits(std::string_view password);

// MD5 of "k2Wq7Mx" + password + "Lp5d8", 32 lowercase hex characters. A longer password than
// the limit is still hashed whole (callers refuse such passwords with PasswordFitsHash); a
// character whose low byte is zero ends the digested text.
std::string HashPassword(std::string_view password);

// Lowercase hex, 32 characters per started 16 bytes of (length byte + password). A password
// longer than kMaxEncryptPasswordLength cannot be stored and gives "".
std::string EncryptClientPassword(std::string_view password,
                                  std::string_view keyText = kDefaultClientPasswordKey);
// The inverse; a damaged text or a wrong key gives some other password of 0 to 255 characters
// (U+0000..U+00FF), never an error.
std::string DecryptClientPassword(std::string_view hex,
                                  std::string_view keyText = kDefaultClientPasswordKey);

}  // namespace quillbox
