// The client-password key the Keyloom and setup dialogs start with: the built-in key, or the one
// the client-key options name. Main thread, before any window.
#pragma once

#include <optional>
#include <string>

#include "common/program/ClientKeyInput.h"

namespace quillbox::gui {

// nullopt after printing "<program>: <why>" on stderr; exitCode is then what the program ends
// with (2 for both options at once, 1 for a key that cannot be read).
std::optional<std::string> StartingClientKey(const char* program, const ClientKeySource& source,
                                             int& exitCode);

}  // namespace quillbox::gui
