// The extended-timestamp extra field (tag 0x5455, "UT") of ZIP entries: 32-bit Unix times that
// keep the odd second the DOS time field loses. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace quillbox::zip {

// Local header form: 13 data bytes, flags 7, then modification, access and creation time.
std::string LocalTimestampField(platform::FileTime modification, platform::FileTime access,
                                platform::FileTime creation);
// Central directory form: 5 data bytes, flags 7 and the modification time.
std::string CentralTimestampField(platform::FileTime modification);

struct ExtendedTimestamp {
    std::optional<platform::FileTime> modification, access, creation;
};
// Finds the field in an extra-field block and reads the times it holds. A central record
// carries the modification time only, whatever its flags say. nullopt when there is no
// readable field.
std::optional<ExtendedTimestamp> ParseTimestampField(std::string_view extra, bool localHeader);

}  // namespace quillbox::zip
