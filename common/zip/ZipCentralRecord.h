// One entry's central directory record and local header, read straight from the archive bytes
// (with the zip64 sizes and offset, which the system's minizip misreads on 64-bit hosts).
// Used by ZipArchiveReader only; pure parsing plus reads through the caller's open file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/File.h"

namespace quillbox::zip {

struct CentralRecord {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosDateTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t externalAttributes = 0;
    std::string name;   // raw bytes
    std::string extra;  // raw extra-field block
};

// The kZipAttr* bits of the entry (ZipEntryInfo.h): the DOS attribute byte from hosts that
// record it, otherwise read-only from the owner-write bit and a folder from the file type; a
// name ending in "/" is a folder whatever the host wrote.
std::uint32_t RecordAttributes(const CentralRecord& r);

struct EntryTimes {
    platform::FileTime access = 0, creation = 0, modification = 0;
};
// From the extended-timestamp field of the local header, else that of the central record,
// else the DOS date and time read as local time.
EntryTimes RecordTimes(const CentralRecord& r, std::string_view localExtra);

// Parses a record from its bytes (fixed part, name, extra, comment). nullopt when damaged.
std::optional<CentralRecord> ParseCentralRecord(std::string_view bytes);
// Reads the record that starts at offset in the archive file.
std::optional<CentralRecord> ReadCentralRecord(platform::File& archive, std::uint64_t offset);

struct LocalHeader {
    std::uint64_t dataOffset = 0;  // first byte of the entry's data
    std::string extra;
};
std::optional<LocalHeader> ReadLocalHeader(platform::File& archive, std::uint64_t offset);

}  // namespace quillbox::zip
