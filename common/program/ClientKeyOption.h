// Recognises the client-key options (--client-key-stdin, --client-key-file FILE and
// --client-key-file=FILE) in a program's arguments, for the command lines and the dialog modes
// alike. Main thread only.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "common/program/ClientKeyInput.h"

namespace quillbox {

// Takes args[i] into source when it is one of the options; --client-key-file FILE moves i on to
// FILE. False (nothing taken) for any other argument, and for --client-key-file without a file.
bool TakeClientKeyOption(std::span<const std::string> args, std::size_t& i,
                         ClientKeySource& source);

}  // namespace quillbox
