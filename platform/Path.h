// Path helpers that treat "\" and "/" alike, so paths can be written as ".\Config\%s".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::platform {

bool IsSeparator(char c);
// "\" becomes "/"; what the system calls receive.
std::string ToNativePath(std::string_view path);
// a + "\" + b, without doubling a separator at the seam.
std::string JoinPath(std::string_view a, std::string_view b);
// Part before the last separator ("" when none) and after it.
std::string_view ParentPart(std::string_view path);
std::string_view LastPart(std::string_view path);
// True when path, with "." and ".." resolved lexically, stays inside root (or is root itself).
bool StaysInsideRoot(std::string_view root, std::string_view path);
// path taken from base when relative, "." and ".." resolved lexically, "/" between the parts.
std::string AbsoluteFrom(std::string_view base, std::string_view path);
// The parts of path below root joined with "\" ("Docs\a.txt"), both resolved lexically; nothing
// when path is not below root (or is root itself).
std::optional<std::string> RelativeBelow(std::string_view root, std::string_view path);

}  // namespace quillbox::platform
