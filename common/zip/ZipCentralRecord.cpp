#include "common/zip/ZipCentralRecord.h"

#include "common/zip/ZipEntryInfo.h"
#include "common/zip/ZipEntryRules.h"
#include "common/zip/ZipExtendedTimestamp.h"

namespace quillbox::zip {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kCentralFixedSize = 46;
constexpr std::size_t kLocalFixedSize = 30;
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;

std::uint64_t Le(std::string_view s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

bool ReadExactly(platform::File& f, std::uint64_t offset, std::string& out, std::size_t count) {
    out.assign(count, '\0');
    if (f.Seek(static_cast<std::int64_t>(offset)) != platform::FileError::None) {
        return false;
    }
    std::size_t total = 0;
    while (total < count) {
        std::size_t got = 0;
        if (f.Read(out.data() + total, count - total, got) != platform::FileError::None ||
            got == 0) {
            return false;
        }
        total += got;
    }
    return true;
}

// The zip64 field holds, in this order, only the values whose 32-bit field is 0xFFFFFFFF.
bool ApplyZip64(CentralRecord& r, std::uint32_t compressed32, std::uint32_t uncompressed32,
                std::uint32_t offset32) {
    const bool needed =
        compressed32 == kInZip64 || uncompressed32 == kInZip64 || offset32 == kInZip64;
    std::string_view extra = r.extra;
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint64_t tag = Le(extra, pos, 2);
        const std::size_t size = static_cast<std::size_t>(Le(extra, pos + 2, 2));
        if (pos + 4 + size > extra.size()) {
            break;
        }
        if (tag == 0x0001) {
            std::size_t at = pos + 4;
            const std::size_t end = at + size;
            auto take = [&](std::uint64_t& value) {
                if (at + 8 > end) {
                    return false;
                }
                value = Le(extra, at, 8);
                at += 8;
                return true;
            };
            return (uncompressed32 != kInZip64 || take(r.uncompressedSize)) &&
                   (compressed32 != kInZip64 || take(r.compressedSize)) &&
                   (offset32 != kInZip64 || take(r.localHeaderOffset));
        }
        pos += 4 + size;
    }
    return !needed;
}

constexpr std::uint32_t kDosAttributeBits =
    kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrFolder | kZipAttrArchive;
constexpr std::uint32_t kOwnerWriteBit = 1u << 23;
constexpr std::uint32_t kFileTypeMask = 0170000u << 16;
constexpr std::uint32_t kFolderType = 0040000u << 16;

// Hosts whose external attributes carry the DOS attribute byte.
bool IsDosLikeHost(unsigned host) {
    return host == 0 /* MS-DOS, FAT */ || host == 7 /* Macintosh */ || host == 11 /* NTFS */ ||
           host == 14 /* VFAT */;
}

}  // namespace

std::uint32_t RecordAttributes(const CentralRecord& r) {
    const unsigned host = (r.versionMadeBy >> 8) & 0xFFu;
    std::uint32_t attributes = 0;
    if (IsDosLikeHost(host)) {
        attributes = r.externalAttributes & kDosAttributeBits;
    } else {
        if ((r.externalAttributes & kOwnerWriteBit) == 0) {
            attributes |= kZipAttrReadOnly;
        }
        if ((r.externalAttributes & kFileTypeMask) == kFolderType) {
            attributes |= kZipAttrFolder;
        }
    }
    if (!r.name.empty() && r.name.back() == '/') {
        attributes |= kZipAttrFolder;
    }
    return attributes;
}

EntryTimes RecordTimes(const CentralRecord& r, std::string_view localExtra) {
    std::optional<ExtendedTimestamp> ts = ParseTimestampField(localExtra, true);
    if (!ts) {
        ts = ParseTimestampField(r.extra, false);
    }
    EntryTimes t;
    if (ts) {
        const platform::FileTime m =
            ts->modification.value_or(ts->access.value_or(ts->creation.value_or(0)));
        t.modification = m;
        t.access = ts->access.value_or(m);
        t.creation = ts->creation.value_or(m);
    } else {
        t.modification = t.access = t.creation =
            platform::LocalToFileTime(DosDateTimeToLocalTime(r.dosDateTime));
    }
    return t;
}

std::optional<CentralRecord> ParseCentralRecord(std::string_view b) {
    if (b.size() < kCentralFixedSize || Le(b, 0, 4) != kCentralSignature) {
        return std::nullopt;
    }
    CentralRecord r;
    r.versionMadeBy = static_cast<std::uint16_t>(Le(b, 4, 2));
    r.flags = static_cast<std::uint16_t>(Le(b, 8, 2));
    r.method = static_cast<std::uint16_t>(Le(b, 10, 2));
    r.dosDateTime = static_cast<std::uint32_t>((Le(b, 14, 2) << 16) | Le(b, 12, 2));
    r.crc = static_cast<std::uint32_t>(Le(b, 16, 4));
    const auto compressed32 = static_cast<std::uint32_t>(Le(b, 20, 4));
    const auto uncompressed32 = static_cast<std::uint32_t>(Le(b, 24, 4));
    const std::size_t nameLength = static_cast<std::size_t>(Le(b, 28, 2));
    const std::size_t extraLength = static_cast<std::size_t>(Le(b, 30, 2));
    r.externalAttributes = static_cast<std::uint32_t>(Le(b, 38, 4));
    const auto offset32 = static_cast<std::uint32_t>(Le(b, 42, 4));
    if (b.size() < kCentralFixedSize + nameLength + extraLength) {
        return std::nullopt;
    }
    r.compressedSize = compressed32;
    r.uncompressedSize = uncompressed32;
    r.localHeaderOffset = offset32;
    r.name = std::string(b.substr(kCentralFixedSize, nameLength));
    r.extra = std::string(b.substr(kCentralFixedSize + nameLength, extraLength));
    if (!ApplyZip64(r, compressed32, uncompressed32, offset32)) {
        return std::nullopt;
    }
    return r;
}

std::optional<CentralRecord> ReadCentralRecord(platform::File& archive, std::uint64_t offset) {
    std::string fixed;
    if (!ReadExactly(archive, offset, fixed, kCentralFixedSize)) {
        return std::nullopt;
    }
    const std::size_t variable = static_cast<std::size_t>(Le(fixed, 28, 2) + Le(fixed, 30, 2));
    std::string rest;
    if (!ReadExactly(archive, offset + kCentralFixedSize, rest, variable)) {
        return std::nullopt;
    }
    return ParseCentralRecord(fixed + rest);
}

std::optional<LocalHeader> ReadLocalHeader(platform::File& archive, std::uint64_t offset) {
    std::string fixed;
    if (!ReadExactly(archive, offset, fixed, kLocalFixedSize) ||
        Le(fixed, 0, 4) != kLocalSignature) {
        return std::nullopt;
    }
    const std::uint64_t nameLength = Le(fixed, 26, 2);
    const std::size_t extraLength = static_cast<std::size_t>(Le(fixed, 28, 2));
    LocalHeader h;
    if (!ReadExactly(archive, offset + kLocalFixedSize + nameLength, h.extra, extraLength)) {
        return std::nullopt;
    }
    h.dataOffset = offset + kLocalFixedSize + nameLength + extraLength;
    return h;
}

}  // namespace quillbox::zip
