// Keyloom without its dialog: --stdin reads one password line and prints its stored forms.
// Called from main on the main thread.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace quillbox::keyloom {

// True when the arguments ask for the command-line mode (--stdin or --help).
bool WantsCommandLine(std::span<const std::string> args);

// args without the program name. Prints the old password hash, the encrypted client password and
// the salted password hash, one per line. Exit code 0 on success, 1 for a missing or too long
// password, 2 for a usage error.
int RunKeyloomCommandLine(std::span<const std::string> args, std::istream& in, std::ostream& out,
                          std::ostream& err);

std::string KeyloomUsage();

}  // namespace quillbox::keyloom
