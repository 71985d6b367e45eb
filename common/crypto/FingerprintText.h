// The server certificate's fingerprint as people write it: 32 bytes of SHA-256 in hex, pairs
// separated by ":". Reading ignores case and the separators. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The 64 lowercase hex digits of text, or nothing when text is not a fingerprint.
std::optional<std::string> FingerprintDigits(std::string_view text);

// "ab:cd:..." of 64 hex digits (as FingerprintDigits gives them).
std::string FingerprintDisplay(std::string_view digits);

// Whether both name the same fingerprint; false when either is not one.
bool SameFingerprint(std::string_view a, std::string_view b);

}  // namespace quillbox
