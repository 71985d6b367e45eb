// The forms in which the server stores a password it checks: the slow, per-password salted
// "$scrypt$ln=..,r=..,p=..$<salt>$<key>" form that every new or changed password takes, and the
// older 32-hex salted digest (HashPassword) that configurations may still hold. Stateless; any
// thread. A check costs tens of milliseconds and 128 * r * 2^ln bytes of memory (16 MiB for the
// default cost) while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

struct ScryptCost {
    int log2N = 14;  // N = 2^log2N
    int r = 8;
    int p = 1;
};

// What every new password is stored with: about 30 ms and 16 MiB on a current core.
inline constexpr ScryptCost kStoredPasswordCost{};
// A stored text asking for more memory than this is not a form the server accepts.
inline constexpr std::uint64_t kMaxScryptMemory = 64ull * 1024 * 1024;

enum class StoredPasswordForm {
    Scrypt,     // "$scrypt$..." with parameters within bounds
    OldDigest,  // 32 lowercase hex characters
    Unknown,    // neither: no password matches it
};

StoredPasswordForm FormOfStoredPassword(std::string_view stored);

// The password's stored form with a fresh 16-byte salt from the system's CSPRNG. The password
// becomes bytes like every text does (the low byte of each UTF-16 code unit), so it matches the
// password that arrives over the wire. "" only when the crypto library cannot derive the key.
std::string HashPasswordForStorage(std::string_view password,
                                   ScryptCost cost = kStoredPasswordCost);

struct PasswordVerdict {
    bool matches = false;
    bool oldForm = false;  // the stored text is the old digest: store the new form instead
};

// Compares in constant time (per form). An unknown or malformed stored text matches nothing.
PasswordVerdict VerifyPassword(std::string_view stored, std::string_view password);

// The cost of a check against a user that does not exist, so that a refusal takes as long
// whether or not the name is known.
void SpendPasswordCheck();

}  // namespace quillbox
