// Which file and folder names a peer's protocol carries. The old wire turns each character into
// one byte and frames a request in 240 bytes, so only characters up to U+00FF and short paths
// travel; the own protocol with UTF-8 names carries every name a Linux file system holds, byte
// for byte. The scans of both sides and both protocol paths decide with these. Pure; any thread.
#pragma once

#include <string_view>

namespace quillbox::protocol {

enum class NameRule { OldWire, Utf8 };

// One part of a path (a file or folder name) that travels under rule and comes back the same:
// valid UTF-8, no "\" (the separator of the listings), no control character, not only spaces;
// for the old wire also no character above U+00FF. Invalid UTF-8 never travels.
bool NameTravels(std::string_view name, NameRule rule);
// "RootFolder", or parts separated by "\" that all travel, with room left in every request for a
// one-letter file name.
bool FolderTravels(std::string_view folder, NameRule rule);
// file travels in folder (which is taken to travel already): the name itself, and every request
// that names both fits (the old wire's 240-byte packet, the own protocol's text fields).
bool FileTravels(std::string_view folder, std::string_view file, NameRule rule);
// Both of the above: folder and file travel.
bool PathTravels(std::string_view folder, std::string_view file, NameRule rule);

// The rule that lets fewer names through.
constexpr NameRule Narrower(NameRule a, NameRule b) {
    return a == NameRule::OldWire || b == NameRule::OldWire ? NameRule::OldWire : NameRule::Utf8;
}

}  // namespace quillbox::protocol
