// Text as bytes: strings are UTF-8 inside the programs; where text becomes bytes (wire strings,
// digests, keys, 8-bit text files) each UTF-16 code unit becomes its low byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

// UTF-8 text -> one byte per UTF-16 code unit (its low byte). Invalid UTF-8 bytes pass through.
std::string TextToBytes(std::string_view utf8);
// Bytes -> the characters U+0000..U+00FF, as UTF-8.
std::string BytesToText(std::string_view bytes);
bool IsValidUtf8(std::string_view text);
// Valid UTF-8 stays; anything else is read as Latin-1 (files of older 8-bit writers).
std::string Utf8OrLatin1(std::string_view text);
// A name that can travel and come back the same: valid UTF-8, no character above U+00FF, no "\",
// no control character, and not only spaces (a scan result reads a text of spaces as empty, which
// would end the list of its folder there).
bool NameCanTravel(std::string_view name);

// A text from outside (a peer's user name) fit for one log line: control characters and
// invalid bytes become '?', and a text longer than maxCharacters is cut and ends in "...".
std::string PrintableForLog(std::string_view text, std::size_t maxCharacters = 64);

// A log line as the writers of every log put it down, so that no text from a peer or a file name
// can start a line of its own or steer a terminal: control characters (U+0000-U+001F but the
// tab, U+007F, U+0080-U+009F) become "\r", "\n" or "\x" and two hex digits, and so do bytes that
// are no UTF-8; everything else, the tab and the backslash included, stays as it is.
std::string EscapedForLog(std::string_view line);

// The number a text starts with, read as the C library reads it: leading blanks, an optional
// sign, decimal digits; 0 without digits; clamped to the 32-bit range.
std::int32_t LeadingNumber(std::string_view text);

}  // namespace quillbox
