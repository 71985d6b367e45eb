// The client-password key of Keyloom's and setup's command lines. A key in the arguments would be
// readable by every local user in the process list, so it comes from stdin (--client-key-stdin)
// or from the first line of a file that only its owner may read (--client-key-file FILE). Main
// thread only.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

inline constexpr std::string_view kClientKeyStdinOption = "--client-key-stdin";
inline constexpr std::string_view kClientKeyFileOption = "--client-key-file";

// "--client-key KEY" and "--client-key=KEY", which are refused with RefusedClientKeyText().
bool IsArgvClientKey(std::string_view arg);
// Says why the key is not taken from the arguments and how to pass it (never repeats the key).
std::string RefusedClientKeyText();

struct ClientKeySource {
    bool fromStdin = false;
    std::string file;  // empty: no file
    bool Given() const { return fromStdin || !file.empty(); }
};

// The key from its source: the next line of in, or the first line of the file (without its line
// break). nullopt with error set when the line is missing or empty, the file cannot be read, or
// the file allows its group or others any access.
std::optional<std::string> ReadClientKey(const ClientKeySource& source, std::istream& in,
                                         std::string& error);

}  // namespace quillbox
