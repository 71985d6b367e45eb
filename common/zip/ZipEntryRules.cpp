#include "common/zip/ZipEntryRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbox::zip {

std::string StoredEntryName(std::string_view entryName) {
    std::string name(entryName);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool IsStoredWithoutCompression(std::string_view entryName) {
    const std::size_t dot = entryName.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view ext = entryName.substr(dot + 1);
    // Data in these formats is compressed already; deflating it again only costs time.
    static constexpr std::array<std::string_view, 8> kStored = {"z",   "zip", "zoo", "arc",
                                                                "lzh", "arj", "gz",  "tgz"};
    return std::any_of(kStored.begin(), kStored.end(), [ext](std::string_view s) {
        return s.size() == ext.size() &&
               std::equal(s.begin(), s.end(), ext.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

bool NeedsZip64(std::uint64_t sourceLength) {
    return sourceLength >= 0xFFFFFFFFull;
}

std::uint32_t LocalTimeToDosDateTime(const platform::LocalTime& t) {
    // The DOS fields cover 1980-01-01 to 2107-12-31.
    if (t.year < 1980) {
        return (1u << 21) | (1u << 16);
    }
    if (t.year > 2107) {
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    }
    return (static_cast<std::uint32_t>(t.year - 1980) << 25) |
           (static_cast<std::uint32_t>(t.month) << 21) | (static_cast<std::uint32_t>(t.day) << 16) |
           (static_cast<std::uint32_t>(t.hour) << 11) |
           (static_cast<std::uint32_t>(t.minute) << 5) | (static_cast<std::uint32_t>(t.second) / 2);
}

platform::LocalTime DosDateTimeToLocalTime(std::uint32_t dos) {
    platform::LocalTime t;
    t.year = 1980 + static_cast<int>((dos >> 25) & 0x7F);
    t.month = std::clamp(static_cast<int>((dos >> 21) & 0x0F), 1, 12);
    t.day = std::clamp(static_cast<int>((dos >> 16) & 0x1F), 1, 31);
    t.hour = std::min(static_cast<int>((dos >> 11) & 0x1F), 23);
    t.minute = std::min(static_cast<int>((dos >> 5) & 0x3F), 59);
    t.second = std::min(static_cast<int>(dos & 0x1F) * 2, 59);
    return t;
}

}  // namespace quillbox::zip
