#include "common/zip/ZipRecords.h"

namespace quillbox::zip {

namespace {

constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kZip64FieldTag = 0x0001;

void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

bool Big(std::uint64_t v) {
    return v >= kZip64Marker;
}

}  // namespace

bool SizesOverflow(const EntryRecord& e) {
    return !e.zip64 && (Big(e.compressedSize) || Big(e.uncompressedSize));
}

std::string LocalHeaderBytes(const EntryRecord& e) {
    // Sizes that do not fit 32 bits live in the zip64 field only; otherwise that field, made
    // for a large source, keeps its zeros.
    const bool inZip64 = Big(e.uncompressedSize) || Big(e.compressedSize);
    std::string out;
    out.reserve(30 + e.name.size() + e.localExtra.size() + 20);
    Put(out, kLocalHeaderSignature, 4);
    Put(out, e.zip64 ? kVersionZip64 : kVersionNeeded, 2);
    Put(out, e.flags, 2);
    Put(out, e.method, 2);
    Put(out, e.dosDateTime, 4);
    Put(out, e.crc, 4);
    Put(out, inZip64 ? kZip64Marker : e.compressedSize, 4);
    Put(out, inZip64 ? kZip64Marker : e.uncompressedSize, 4);
    Put(out, e.name.size(), 2);
    Put(out, e.localExtra.size() + (e.zip64 ? 20u : 0u), 2);
    out += e.name;
    out += e.localExtra;
    if (e.zip64) {
        Put(out, kZip64FieldTag, 2);
        Put(out, 16, 2);
        Put(out, inZip64 ? e.uncompressedSize : 0, 8);
        Put(out, inZip64 ? e.compressedSize : 0, 8);
    }
    return out;
}

std::string CentralRecordBytes(const EntryRecord& e) {
    const bool bigUncompressed = Big(e.uncompressedSize);
    const bool bigCompressed = Big(e.compressedSize);
    const bool bigOffset = Big(e.localHeaderOffset);
    const bool anyBig = bigUncompressed || bigCompressed || bigOffset;
    std::string zip64Field;
    if (anyBig) {
        std::string values;
        if (bigUncompressed) {
            Put(values, e.uncompressedSize, 8);
        }
        if (bigCompressed) {
            Put(values, e.compressedSize, 8);
        }
        if (bigOffset) {
            Put(values, e.localHeaderOffset, 8);
        }
        Put(zip64Field, kZip64FieldTag, 2);
        Put(zip64Field, values.size(), 2);
        zip64Field += values;
    }
    std::string out;
    out.reserve(46 + e.name.size() + e.centralExtra.size() + zip64Field.size());
    Put(out, kCentralSignature, 4);
    // With 64-bit values the record names the zip64 version in both version fields.
    Put(out, anyBig ? kVersionZip64 : kVersionMadeBy, 2);
    Put(out, anyBig ? kVersionZip64 : kVersionNeeded, 2);
    Put(out, e.flags, 2);
    Put(out, e.method, 2);
    Put(out, e.dosDateTime, 4);
    Put(out, e.crc, 4);
    Put(out, bigCompressed ? kZip64Marker : e.compressedSize, 4);
    Put(out, bigUncompressed ? kZip64Marker : e.uncompressedSize, 4);
    Put(out, e.name.size(), 2);
    Put(out, e.centralExtra.size() + zip64Field.size(), 2);
    Put(out, 0, 2);  // comment
    Put(out, 0, 2);  // disk
    Put(out, e.internalAttributes, 2);
    Put(out, e.externalAttributes, 4);
    Put(out, bigOffset ? kZip64Marker : e.localHeaderOffset, 4);
    out += e.name;
    out += e.centralExtra;
    out += zip64Field;
    return out;
}

std::string EndRecordsBytes(std::uint64_t count, std::uint64_t centralSize,
                            std::uint64_t centralOffset) {
    constexpr std::uint64_t kCountMarker = 0xFFFF;
    std::string out;
    if (Big(centralOffset) || count >= kCountMarker) {
        const std::uint64_t zip64EndOffset = centralOffset + centralSize;
        Put(out, kZip64EndSignature, 4);
        Put(out, 44, 8);
        Put(out, kVersionZip64, 2);
        Put(out, kVersionZip64, 2);
        Put(out, 0, 4);
        Put(out, 0, 4);
        Put(out, count, 8);
        Put(out, count, 8);
        Put(out, centralSize, 8);
        Put(out, centralOffset, 8);
        Put(out, kZip64LocatorSignature, 4);
        Put(out, 0, 4);
        Put(out, zip64EndOffset, 8);
        Put(out, 1, 4);
    }
    Put(out, kEndSignature, 4);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, count >= kCountMarker ? kCountMarker : count, 2);
    Put(out, count >= kCountMarker ? kCountMarker : count, 2);
    Put(out, centralSize, 4);
    Put(out, Big(centralOffset) ? kZip64Marker : centralOffset, 4);
    Put(out, 0, 2);  // comment
    return out;
}

}  // namespace quillbox::zip
