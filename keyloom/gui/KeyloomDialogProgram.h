// Keyloom without --stdin: its dialog, encrypting with the client's key (the built-in one, or one
// from --client-key-stdin or --client-key-file FILE, as the command line takes it). Main thread.
#pragma once

#include <span>
#include <string>

namespace quillbox::keyloom {

// args without the program name. Exit code: 0 when the dialog was closed, 1 when the given key
// cannot be read, 2 for a usage error or when there is no display.
int RunKeyloomDialog(int& argc, char** argv, std::span<const std::string> args);

}  // namespace quillbox::keyloom
