// The bytes of an archive's records as the archive writer lays them out: an entry's local header
// and central directory record once its data is known, and the end records. Kept apart so an
// archive can be produced as a stream and still come out byte for byte as the file writer makes
// it. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillbox::zip {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr std::uint64_t kZip64Marker = 0xFFFFFFFF;

inline constexpr std::uint16_t kUtf8NameFlag = 1u << 11;
inline constexpr std::uint16_t kMaximumCompressionFlag = 1u << 1;  // deflate level 8 or 9
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr int kDeflateLevel = 8;
// Unix host, format version 3.0: the external attributes carry the mode bits in the high half
// (shown by unzip and zipinfo as permissions); the low byte keeps the DOS bits as well.
inline constexpr std::uint16_t kVersionMadeBy = (3u << 8) | 30u;
inline constexpr std::uint32_t kInternalAttrText = 1;  // the deflater judged the data text

// Everything the records of one entry say.
struct EntryRecord {
    std::string name;  // as stored ("/" between the parts)
    std::uint16_t flags = 0;
    std::uint16_t method = kMethodDeflated;
    std::uint32_t dosDateTime = 0;  // date in the high half, time in the low half
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::string localExtra;    // the caller's extra fields of the local header
    std::string centralExtra;  // and of the central record
    // Room for 64-bit sizes was made in the local header: the source was 4 GiB or more when the
    // entry began.
    bool zip64 = false;
};

// The sizes need more than the 32-bit fields of an entry begun without zip64: the writer
// cannot record them.
bool SizesOverflow(const EntryRecord& e);
// Local header, name, extra fields (and the zip64 field when begun with zip64).
std::string LocalHeaderBytes(const EntryRecord& e);
// The central record with the zip64 field for the values that need it.
std::string CentralRecordBytes(const EntryRecord& e);
// After the central directory (count records, size bytes, starting at offset): the zip64 end
// record and locator when the offset or the count need them, then the end record.
std::string EndRecordsBytes(std::uint64_t count, std::uint64_t centralSize,
                            std::uint64_t centralOffset);

}  // namespace quillbox::zip
