#include "common/zip/ZipExtendedTimestamp.h"

#include <algorithm>
#include <limits>

namespace quillbox::zip {

namespace {

constexpr std::uint16_t kTag = 0x5455;
constexpr unsigned char kAllTimes = 7;  // modification, access, creation

void PutLe16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

std::uint32_t Le(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    }
    return v;
}

// The field holds a signed 32-bit count; times outside its range are clamped, not wrapped.
std::uint32_t UnixTime32(platform::FileTime t) {
    const std::int64_t s = std::clamp<std::int64_t>(platform::FileTimeToUnixSeconds(t),
                                                    std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(s));
}

platform::FileTime FromUnixTime32(std::uint32_t v) {
    return platform::UnixToFileTime(static_cast<std::int32_t>(v));
}

}  // namespace

std::string LocalTimestampField(platform::FileTime modification, platform::FileTime access,
                                platform::FileTime creation) {
    std::string out;
    PutLe16(out, kTag);
    PutLe16(out, 13);
    out.push_back(static_cast<char>(kAllTimes));
    PutLe32(out, UnixTime32(modification));
    PutLe32(out, UnixTime32(access));
    PutLe32(out, UnixTime32(creation));
    return out;
}

std::string CentralTimestampField(platform::FileTime modification) {
    std::string out;
    PutLe16(out, kTag);
    PutLe16(out, 5);
    out.push_back(static_cast<char>(kAllTimes));
    PutLe32(out, UnixTime32(modification));
    return out;
}

std::optional<ExtendedTimestamp> ParseTimestampField(std::string_view extra, bool localHeader) {
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint32_t tag = Le(extra, pos, 2);
        const std::size_t size = Le(extra, pos + 2, 2);
        const std::size_t data = pos + 4;
        if (data + size > extra.size()) {
            return std::nullopt;  // a field running past the block: the block is damaged
        }
        if (tag == kTag && size >= 1) {
            const unsigned flags = static_cast<unsigned char>(extra[data]);
            ExtendedTimestamp ts;
            std::size_t at = data + 1;
            const std::size_t end = data + size;
            auto next = [&](std::optional<platform::FileTime>& slot) {
                if (at + 4 <= end) {
                    slot = FromUnixTime32(Le(extra, at, 4));
                    at += 4;
                }
            };
            if ((flags & 1) != 0) {
                next(ts.modification);
            }
            if (localHeader) {
                if ((flags & 2) != 0) {
                    next(ts.access);
                }
                if ((flags & 4) != 0) {
                    next(ts.creation);
                }
            }
            if (!ts.modification && !ts.access && !ts.creation) {
                return std::nullopt;
            }
            return ts;
        }
        pos = data + size;
    }
    return std::nullopt;
}

}  // namespace quillbox::zip
