// The per-entry choices of the archive writer (stored name, compression, zip64, DOS time),
// kept apart so they can be checked without writing archives. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace quillbox::zip {

// The name as stored: every "\" becomes "/".
std::string StoredEntryName(std::string_view entryName);
// True when the entry is stored without compression: the extension after the last dot is one of
// the already-compressed kinds (.Z .zip .zoo .arc .lzh .arj .gz .tgz), case-insensitive.
bool IsStoredWithoutCompression(std::string_view entryName);
// Sources of 0xFFFFFFFF bytes and more need the zip64 extensions.
bool NeedsZip64(std::uint64_t sourceLength);

// MS-DOS date (high 16 bits) and time (low 16 bits) of a local time; clamped to 1980..2107.
std::uint32_t LocalTimeToDosDateTime(const platform::LocalTime& t);
platform::LocalTime DosDateTimeToLocalTime(std::uint32_t dosDateTime);

}  // namespace quillbox::zip
