#include "common/ZipArchiveReader.h"

#include <minizip/unzip.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Text.h"
#include "common/ZipEntryRules.h"
#include "common/ZipExtendedTimestamp.h"
#include "common/ZipFileIo.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {

constexpr std::size_t kPieceSize = 16384;
constexpr uLong kEncryptedFlag = 1u << 0;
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

std::uint32_t EntryAttributes(const unz_file_info64& fi, const std::string& name) {
    const unsigned host = static_cast<unsigned>(fi.version >> 8) & 0xFF;
    const auto external = static_cast<std::uint32_t>(fi.external_fa);
    std::uint32_t attributes = 0;
    if (IsDosLikeHost(host)) {
        attributes = external & kDosAttributeBits;
    } else {
        if ((external & kOwnerWriteBit) == 0) {
            attributes |= kZipAttrReadOnly;
        }
        if ((external & kFileTypeMask) == kFolderType) {
            attributes |= kZipAttrFolder;
        }
    }
    // A trailing "/" marks a folder entry whatever the host wrote.
    if (!name.empty() && name.back() == '/') {
        attributes |= kZipAttrFolder;
    }
    return attributes;
}

}  // namespace

struct ZipArchiveReader::Handle {
    unzFile unz = nullptr;
    std::vector<unz64_file_pos> positions;  // of every entry, in index order
    ~Handle() {
        if (unz != nullptr) {
            unzClose(unz);
        }
    }
};

ZipArchiveReader::ZipArchiveReader() = default;
ZipArchiveReader::~ZipArchiveReader() = default;

bool ZipArchiveReader::IsOpen() const {
    return handle_ != nullptr;
}

int ZipArchiveReader::Open(const std::string& path) {
    if (handle_) {
        return kZipAlreadyOpen;
    }
    zlib_filefunc64_def io = zip::PlatformFileFunctions();
    auto h = std::make_unique<Handle>();
    h->unz = unzOpen2_64(path.c_str(), &io);
    if (h->unz == nullptr) {
        return kZipOpenFailed;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(h->unz, &global) != UNZ_OK || global.number_entry > INT_MAX) {
        return kZipOpenFailed;
    }
    // Walking the whole central directory now turns a damaged one into a failed open instead
    // of entries that cannot be read later.
    h->positions.reserve(static_cast<std::size_t>(global.number_entry));
    int err = unzGoToFirstFile(h->unz);
    while (err == UNZ_OK) {
        unz64_file_pos pos{};
        if (unzGetFilePos64(h->unz, &pos) != UNZ_OK) {
            return kZipOpenFailed;
        }
        h->positions.push_back(pos);
        err = unzGoToNextFile(h->unz);
    }
    if ((err != UNZ_END_OF_LIST_OF_FILE && !(err == UNZ_OK && global.number_entry == 0)) ||
        h->positions.size() != global.number_entry) {
        return kZipOpenFailed;
    }
    handle_ = std::move(h);
    return kZipOk;
}

int ZipArchiveReader::EntryCount() const {
    return handle_ ? static_cast<int>(handle_->positions.size()) : 0;
}

std::optional<ZipEntryInfo> ZipArchiveReader::Entry(int index) const {
    if (!handle_ || index < 0 || index >= EntryCount()) {
        return std::nullopt;
    }
    unzFile unz = handle_->unz;
    unz64_file_pos pos = handle_->positions[static_cast<std::size_t>(index)];
    unz_file_info64 fi{};
    if (unzGoToFilePos64(unz, &pos) != UNZ_OK ||
        unzGetCurrentFileInfo64(unz, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return std::nullopt;
    }
    std::string rawName(fi.size_filename, '\0');
    std::string centralExtra(fi.size_file_extra, '\0');
    if (unzGetCurrentFileInfo64(unz, &fi, rawName.data(), static_cast<uLong>(rawName.size()),
                                centralExtra.data(), static_cast<uLong>(centralExtra.size()),
                                nullptr, 0) != UNZ_OK) {
        return std::nullopt;
    }

    ZipEntryInfo info;
    info.index = index;
    // Names without the UTF-8 flag come from 8-bit writers; valid UTF-8 is kept either way.
    info.name = Utf8OrLatin1(rawName);
    info.attributes = EntryAttributes(fi, info.name);
    info.compressedSize = fi.compressed_size;
    info.uncompressedSize = fi.uncompressed_size;

    // The local header's timestamp field has the access and creation times as well.
    std::optional<zip::ExtendedTimestamp> ts;
    if (unzOpenCurrentFile2(unz, nullptr, nullptr, 1) == UNZ_OK) {
        const int size = unzGetLocalExtrafield(unz, nullptr, 0);
        if (size > 0) {
            std::string localExtra(static_cast<std::size_t>(size), '\0');
            if (unzGetLocalExtrafield(unz, localExtra.data(), static_cast<unsigned>(size)) ==
                size) {
                ts = zip::ParseTimestampField(localExtra, true);
            }
        }
        unzCloseCurrentFile(unz);
    }
    if (!ts) {
        ts = zip::ParseTimestampField(centralExtra, false);
    }
    if (ts && (ts->modification || ts->access || ts->creation)) {
        const platform::FileTime m =
            ts->modification.value_or(ts->access.value_or(ts->creation.value_or(0)));
        info.modificationTime = m;
        info.accessTime = ts->access.value_or(m);
        info.creationTime = ts->creation.value_or(m);
    } else {
        const platform::FileTime t = platform::LocalToFileTime(
            zip::DosDateTimeToLocalTime(static_cast<std::uint32_t>(fi.dosDate)));
        info.modificationTime = info.accessTime = info.creationTime = t;
    }
    return info;
}

int ZipArchiveReader::Extract(int index, const std::string& targetPath) {
    if (!handle_) {
        return kZipNotOpen;
    }
    const std::optional<ZipEntryInfo> info = Entry(index);
    if (!info) {
        return kZipBadIndex;
    }
    if ((info->attributes & kZipAttrFolder) != 0) {
        return platform::fs::IsFolder(targetPath) || platform::fs::CreateFolderPath(targetPath)
                   ? kZipOk
                   : kZipTargetFailed;
    }

    unzFile unz = handle_->unz;
    unz64_file_pos pos = handle_->positions[static_cast<std::size_t>(index)];
    unz_file_info64 fi{};
    if (unzGoToFilePos64(unz, &pos) != UNZ_OK ||
        unzGetCurrentFileInfo64(unz, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return kZipDataError;
    }
    // No archive of this system is encrypted; without a password the data cannot be read.
    if ((fi.flag & kEncryptedFlag) != 0 || unzOpenCurrentFile(unz) != UNZ_OK) {
        return kZipDataError;
    }
    // From here on the entry is open and must be closed on every path.
    struct CurrentEntry {
        unzFile unz;
        bool open = true;
        int Close() {
            open = false;
            return unzCloseCurrentFile(unz);
        }
        ~CurrentEntry() {
            if (open) {
                unzCloseCurrentFile(unz);
            }
        }
    } entry{unz};

    const std::string parent(platform::ParentPart(targetPath));
    if (!parent.empty() && !platform::fs::IsFolder(parent) &&
        !platform::fs::CreateFolderPath(parent)) {
        return kZipTargetFailed;
    }
    if (platform::fs::IsFolder(targetPath)) {
        return kZipTargetFailed;  // never replace a folder by a file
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
    if (target.Open(targetPath, createMode) != platform::FileError::None) {
        return kZipTargetFailed;
    }

    std::array<char, kPieceSize> piece;
    std::uint64_t written = 0;
    for (;;) {
        const int got = unzReadCurrentFile(unz, piece.data(), static_cast<unsigned>(piece.size()));
        if (got < 0) {
            return kZipDataError;
        }
        if (got == 0) {
            break;
        }
        if (target.Write(piece.data(), static_cast<std::size_t>(got)) !=
            platform::FileError::None) {
            return kZipWriteFailed;
        }
        written += static_cast<std::uint64_t>(got);
    }
    // minizip checks the CRC only when the recorded size was reached; a data stream that ends
    // early is caught by comparing the sizes.
    if (entry.Close() != UNZ_OK || written != fi.uncompressed_size) {
        return kZipDataError;
    }
    if (target.Close() != platform::FileError::None) {
        return kZipWriteFailed;
    }
    if (!platform::fs::SetFileTimes(targetPath, info->accessTime, info->modificationTime)) {
        return kZipWriteFailed;
    }
    return kZipOk;
}

int ZipArchiveReader::Close() {
    if (!handle_) {
        return kZipNotOpen;
    }
    handle_.reset();
    return kZipOk;
}

}  // namespace quillbox
