// What "Install" of either sheet checks before it hands its values to the installation.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillbox::setup {

// "Fill in all fields!" while one of the mandatory fields is empty, then tooLongText while the
// password does not fit its stored form; empty when the sheet may hand over its values.
std::string InstallRefusal(std::initializer_list<const std::string*> mandatory, bool passwordFits,
                           std::string_view tooLongText);

// A global key shorter than this is refused: it is all that keeps strangers off the wire.
inline constexpr std::size_t kMinGlobalKeyLength = 16;

// Why the port or the global key cannot be installed; empty when both can.
std::string ValueRefusal(const std::string& port, const std::string& globalKey);
// Whether the text is a port number from 1 to 65535 (digits only).
bool IsPortText(const std::string& port);

// Shown instead of installing a password longer than maxLength characters.
std::string PasswordTooLongText(std::size_t maxLength);

}  // namespace quillbox::setup
