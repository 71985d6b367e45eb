#include "common/zip/ZipArchiveReader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text/Text.h"
#include "common/zip/ZipCentralRecord.h"
#include "common/zip/ZipEntryRules.h"
#include "common/zip/ZipExtendedTimestamp.h"
#include "common/zip/ZipFileIo.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {

constexpr std::size_t kPieceSize = 16384;
constexpr std::uint16_t kEncryptedFlag = 1u << 0;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// An archive of no entries is only its end record (and a comment). minizip refuses to open it,
// yet it is a valid archive that other tools write.
bool IsEmptyArchive(const std::string& path) {
    constexpr std::size_t kEndRecordSize = 22;
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    std::int64_t length = 0;
    if (file.Open(path, mode) != platform::FileError::None ||
        file.Length(length) != platform::FileError::None ||
        length < static_cast<std::int64_t>(kEndRecordSize)) {
        return false;
    }
    std::array<unsigned char, kEndRecordSize> end{};
    std::size_t got = 0;
    if (file.Read(end.data(), end.size(), got) != platform::FileError::None || got != end.size()) {
        return false;
    }
    const unsigned commentLength = end[20] | (end[21] << 8);
    const bool allZero =
        std::all_of(end.begin() + 4, end.begin() + 20, [](unsigned char b) { return b == 0; });
    return end[0] == 'P' && end[1] == 'K' && end[2] == 5 && end[3] == 6 && allZero &&
           length == static_cast<std::int64_t>(kEndRecordSize + commentLength);
}

// minizip finds the end record (zip64 too) and walks the central directory; the offsets of the
// records are all it has to give.
bool CentralRecordOffsets(const std::string& path, std::vector<std::uint64_t>& offsets) {
    zlib_filefunc64_def io = zip::PlatformFileFunctions();
    struct Unz {
        unzFile f;
        ~Unz() {
            if (f != nullptr) {
                unzClose(f);
            }
        }
    } unz{unzOpen2_64(path.c_str(), &io)};
    if (unz.f == nullptr) {
        return IsEmptyArchive(path);
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(unz.f, &global) != UNZ_OK || global.number_entry > INT_MAX) {
        return false;
    }
    if (global.number_entry == 0) {
        return true;
    }
    int err = unzGoToFirstFile(unz.f);
    while (err == UNZ_OK) {
        unz64_file_pos pos{};
        if (unzGetFilePos64(unz.f, &pos) != UNZ_OK) {
            return false;
        }
        offsets.push_back(pos.pos_in_zip_directory);
        err = unzGoToNextFile(unz.f);
    }
    return err == UNZ_END_OF_LIST_OF_FILE && offsets.size() == global.number_entry;
}

struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

struct ZipArchiveReader::Handle {
    platform::File archive;
    std::vector<zip::CentralRecord> records;  // in index order
};

ZipArchiveReader::ZipArchiveReader() = default;
ZipArchiveReader::~ZipArchiveReader() = default;

bool ZipArchiveReader::IsOpen() const {
    return handle_ != nullptr;
}

Status ZipArchiveReader::Open(const std::string& path) {
    if (handle_) {
        return ZipFailure(kZipAlreadyOpen, path);
    }
    std::vector<std::uint64_t> offsets;
    if (!CentralRecordOffsets(path, offsets)) {
        return ZipFailure(kZipOpenFailed, path);
    }
    auto h = std::make_unique<Handle>();
    platform::File::Mode readShared;
    readShared.access = platform::File::Access::Read;
    readShared.share = platform::File::Share::DenyWrite;
    if (h->archive.Open(path, readShared) != platform::FileError::None) {
        return ZipFailure(kZipOpenFailed, path, h->archive.LastErrno());
    }
    // Every record is read now, so a damaged central directory fails the open rather than
    // giving entries that cannot be read later.
    h->records.reserve(offsets.size());
    for (std::uint64_t offset : offsets) {
        auto record = zip::ReadCentralRecord(h->archive, offset);
        if (!record) {
            return ZipFailure(kZipOpenFailed, path);
        }
        h->records.push_back(std::move(*record));
    }
    handle_ = std::move(h);
    return {};
}

int ZipArchiveReader::EntryCount() const {
    return handle_ ? static_cast<int>(handle_->records.size()) : 0;
}

std::optional<ZipEntryInfo> ZipArchiveReader::Entry(int index) const {
    if (!handle_ || index < 0 || index >= EntryCount()) {
        return std::nullopt;
    }
    const zip::CentralRecord& r = handle_->records[static_cast<std::size_t>(index)];
    ZipEntryInfo info;
    info.index = index;
    // Names without the UTF-8 flag come from 8-bit writers; valid UTF-8 is kept either way.
    info.name = Utf8OrLatin1(r.name);
    info.attributes = zip::RecordAttributes(r);
    info.compressedSize = r.compressedSize;
    info.uncompressedSize = r.uncompressedSize;

    // The local header's timestamp field has the access and creation times as well.
    std::string localExtra;
    if (auto local = zip::ReadLocalHeader(handle_->archive, r.localHeaderOffset)) {
        localExtra = std::move(local->extra);
    }
    const zip::EntryTimes t = zip::RecordTimes(r, localExtra);
    info.modificationTime = t.modification;
    info.accessTime = t.access;
    info.creationTime = t.creation;
    return info;
}

Status ZipArchiveReader::Extract(int index, const std::string& targetPath, ExtractedAccess access) {
    if (!handle_) {
        return ZipFailure(kZipNotOpen, targetPath);
    }
    const std::optional<ZipEntryInfo> info = Entry(index);
    if (!info) {
        return ZipFailure(kZipBadIndex, std::to_string(index));
    }
    const auto dataError = [&] { return ZipFailure(kZipDataError, info->name); };
    const auto targetFailed = [&](int sysErrno = 0) {
        return ZipFailure(kZipTargetFailed, targetPath, sysErrno);
    };
    if ((info->attributes & kZipAttrFolder) != 0) {
        if (platform::fs::IsFolder(targetPath) || platform::fs::CreateFolderPath(targetPath)) {
            return {};
        }
        return targetFailed();
    }
    const zip::CentralRecord& r = handle_->records[static_cast<std::size_t>(index)];
    // No archive of this system is encrypted; without a password the data cannot be read.
    if ((r.flags & kEncryptedFlag) != 0 ||
        (r.method != kMethodStored && r.method != kMethodDeflated) ||
        (r.method == kMethodStored && r.compressedSize != r.uncompressedSize)) {
        return dataError();
    }
    const auto local = zip::ReadLocalHeader(handle_->archive, r.localHeaderOffset);
    if (!local) {
        return dataError();
    }

    const std::string parent(platform::ParentPart(targetPath));
    if (!parent.empty() && !platform::fs::IsFolder(parent) &&
        !platform::fs::CreateFolderPath(parent)) {
        return targetFailed();
    }
    if (platform::fs::IsFolder(targetPath)) {
        return targetFailed();  // never replace a folder by a file
    }
    // Removing the old file first replaces a read-only one too, and a symbolic link at the
    // target is replaced instead of written through.
    if (platform::fs::Exists(targetPath) || platform::fs::IsSymlink(targetPath)) {
        platform::fs::Delete(targetPath);
    }
    platform::File target;
    platform::File::Mode createMode;
    createMode.access = platform::File::Access::Write;
    createMode.create = true;
    createMode.truncate = true;
    createMode.share = platform::File::Share::Exclusive;
    createMode.readOnlyFile = (info->attributes & kZipAttrReadOnly) != 0;
    createMode.ownerOnly = access == ExtractedAccess::OwnerOnly;
    if (target.Open(targetPath, createMode) != platform::FileError::None) {
        return targetFailed(target.LastErrno());
    }

    platform::File& archive = handle_->archive;
    if (archive.Seek(static_cast<std::int64_t>(local->dataOffset)) != platform::FileError::None) {
        return dataError();
    }
    Inflater inflater;
    if (r.method == kMethodDeflated && !inflater.ready) {
        return dataError();
    }
    std::array<unsigned char, kPieceSize> in;
    std::array<unsigned char, kPieceSize> out;
    std::uint64_t remaining = r.compressedSize;
    std::uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool streamEnded = r.method == kMethodStored;
    const auto writeFailed = [&] {
        return ZipFailure(kZipWriteFailed, targetPath, target.LastErrno());
    };
    auto emit = [&](const unsigned char* data, std::size_t n) {
        written += n;
        crc = crc32(crc, data, static_cast<uInt>(n));
        return written <= r.uncompressedSize && target.Write(data, n) == platform::FileError::None;
    };
    while (remaining > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, in.size()));
        std::size_t got = 0;
        if (archive.Read(in.data(), want, got) != platform::FileError::None || got == 0) {
            return dataError();  // the archive ends inside the entry's data
        }
        remaining -= got;
        if (r.method == kMethodStored) {
            if (!emit(in.data(), got)) {
                return written > r.uncompressedSize ? dataError() : writeFailed();
            }
            continue;
        }
        z_stream& z = inflater.stream;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        while (z.avail_in > 0 && !streamEnded) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                return dataError();
            }
            const std::size_t produced = out.size() - z.avail_out;
            if (produced > 0 && !emit(out.data(), produced)) {
                return written > r.uncompressedSize ? dataError() : writeFailed();
            }
            streamEnded = rc == Z_STREAM_END;
            if (rc == Z_BUF_ERROR && produced == 0) {
                break;  // needs more input
            }
        }
    }
    // The last compressed bytes may still hold output that did not fit.
    while (!streamEnded && r.method == kMethodDeflated) {
        z_stream& z = inflater.stream;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = out.size() - z.avail_out;
        if (produced > 0 && !emit(out.data(), produced)) {
            return written > r.uncompressedSize ? dataError() : writeFailed();
        }
        streamEnded = rc == Z_STREAM_END;
        if (!streamEnded && (produced == 0 || (rc != Z_OK && rc != Z_BUF_ERROR))) {
            return dataError();  // the data stream is cut short
        }
    }
    if (written != r.uncompressedSize || crc != r.crc) {
        return dataError();
    }
    if (target.Close() != platform::FileError::None) {
        return writeFailed();
    }
    if (!platform::fs::SetFileTimes(targetPath, info->accessTime, info->modificationTime)) {
        return ZipFailure(kZipWriteFailed, targetPath);
    }
    return {};
}

Status ZipArchiveReader::Close() {
    if (!handle_) {
        return ZipFailure(kZipNotOpen, {});
    }
    handle_.reset();
    return {};
}

}  // namespace quillbox
