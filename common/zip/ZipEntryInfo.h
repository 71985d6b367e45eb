// What ZipArchiveReader reports about one archive entry: a plain value, copied freely between
// threads; the caller owns it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace quillbox {

// Platform file attribute bits as recorded in an entry (the values of the DOS attribute byte).
inline constexpr std::uint32_t kZipAttrReadOnly = 0x01;
inline constexpr std::uint32_t kZipAttrHidden = 0x02;
inline constexpr std::uint32_t kZipAttrSystem = 0x04;
inline constexpr std::uint32_t kZipAttrFolder = 0x10;
inline constexpr std::uint32_t kZipAttrArchive = 0x20;

struct ZipEntryInfo {
    int index = -1;                     // position in the archive, from 0
    std::string name;                   // UTF-8, "/" between the parts as stored
    std::uint32_t attributes = 0;       // kZipAttr* bits
    platform::FileTime accessTime = 0;  // UTC
    platform::FileTime creationTime = 0;
    platform::FileTime modificationTime = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

}  // namespace quillbox
