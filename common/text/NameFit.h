// Names the programs make from a file's name (a kept version, a conflict copy) must still fit
// the file system's 255 bytes per name, which a long UTF-8 name already nearly fills. Pure; any
// thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox {

// The most bytes a file system takes for one name.
inline constexpr std::size_t kMostNameBytes = 255;

// stem itself when stem plus room more bytes fit in one name; otherwise stem cut at a character
// boundary and ended by "#" and eight hex digits of a digest of the whole stem, so that the
// result plus room fits and two long stems that share their start still differ.
std::string StemThatFits(std::string_view stem, std::size_t room);

}  // namespace quillbox
