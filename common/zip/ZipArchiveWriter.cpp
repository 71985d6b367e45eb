#include "common/zip/ZipArchiveWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/zip/ZipEntryRules.h"
#include "common/zip/ZipExtendedTimestamp.h"
#include "common/zip/ZipFileIo.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace quillbox {

namespace {

constexpr std::size_t kPieceSize = 16384;
constexpr int kDeflateLevel = 8;
constexpr uLong kUtf8NameFlag = 1u << 11;
// Unix host, format version 3.0: the external attributes then carry the mode bits in the high
// half, which unzip and zipinfo show as permissions; the low byte keeps the DOS bits as well.
constexpr uLong kVersionMadeBy = (3u << 8) | 30u;
constexpr std::uint32_t kRegularFileMode = 0100000;
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosArchive = 0x20;

}  // namespace

struct ZipArchiveWriter::Handle {
    zipFile zip = nullptr;
    std::string path;
    ~Handle() {
        if (zip != nullptr) {
            zipClose(zip, nullptr);
        }
    }
};

ZipArchiveWriter::ZipArchiveWriter() = default;
ZipArchiveWriter::~ZipArchiveWriter() = default;

bool ZipArchiveWriter::IsOpen() const {
    return handle_ != nullptr;
}

Status ZipArchiveWriter::Create(const std::string& path) {
    if (handle_) {
        return ZipFailure(kZipAlreadyOpen, path);
    }
    zlib_filefunc64_def io = zip::PlatformFileFunctions();
    zipFile z = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (z == nullptr) {
        return ZipFailure(kZipOpenFailed, path);
    }
    handle_ = std::make_unique<Handle>();
    handle_->zip = z;
    handle_->path = path;
    return {};
}

Status ZipArchiveWriter::AddFile(const std::string& entryName, const std::string& sourcePath) {
    if (!handle_) {
        return ZipFailure(kZipNotOpen, entryName);
    }
    const std::string name = zip::StoredEntryName(entryName);
    if (name.empty() || name.size() > 0xFFFF) {
        return ZipFailure(kZipBadName, entryName);
    }

    platform::File source;
    platform::File::Mode readShared;
    readShared.access = platform::File::Access::Read;
    readShared.share = platform::File::Share::DenyWrite;
    if (source.Open(sourcePath, readShared) != platform::FileError::None) {
        return ZipFailure(kZipSourceFailed, sourcePath, source.LastErrno());
    }
    std::int64_t length = 0;
    const auto times = platform::fs::GetFileTimes(sourcePath);
    if (source.Length(length) != platform::FileError::None || !times) {
        return ZipFailure(kZipSourceFailed, sourcePath, source.LastErrno());
    }
    const bool readOnly = platform::fs::IsReadOnly(sourcePath);

    zip_fileinfo info{};
    info.dosDate = zip::LocalTimeToDosDateTime(platform::FileTimeToLocal(times->modification));
    // Entries are copies of project data or of the server's secrets: whoever unpacks the
    // archive by hand gets files only they may read.
    const std::uint32_t mode = kRegularFileMode | (readOnly ? 0400u : 0600u);
    info.external_fa = (mode << 16) | kDosArchive | (readOnly ? kDosReadOnly : 0u);

    // Linux keeps no creation time; the inode change time is the closest there is.
    const std::string localExtra =
        zip::LocalTimestampField(times->modification, times->access, times->change);
    const std::string centralExtra = zip::CentralTimestampField(times->modification);

    const bool stored = zip::IsStoredWithoutCompression(name);
    const int zip64 = zip::NeedsZip64(static_cast<std::uint64_t>(length)) ? 1 : 0;
    if (zipOpenNewFileInZip4_64(handle_->zip, name.c_str(), &info, localExtra.data(),
                                static_cast<uInt>(localExtra.size()), centralExtra.data(),
                                static_cast<uInt>(centralExtra.size()), nullptr,
                                stored ? 0 : Z_DEFLATED, stored ? 0 : kDeflateLevel, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy,
                                kUtf8NameFlag, zip64) != ZIP_OK) {
        return ZipFailure(kZipWriteFailed, entryName);
    }

    Status status;
    std::array<char, kPieceSize> piece;
    for (;;) {
        std::size_t got = 0;
        if (source.Read(piece.data(), piece.size(), got) != platform::FileError::None) {
            status = ZipFailure(kZipSourceFailed, sourcePath, source.LastErrno());
            break;
        }
        if (got == 0) {
            break;
        }
        if (zipWriteInFileInZip(handle_->zip, piece.data(), static_cast<unsigned>(got)) != ZIP_OK) {
            status = ZipFailure(kZipWriteFailed, entryName);
            break;
        }
    }
    // The entry is finished even after a failure, so the archive stays readable.
    if (zipCloseFileInZip(handle_->zip) != ZIP_OK && status.Ok()) {
        status = ZipFailure(kZipWriteFailed, entryName);
    }
    return status;
}

Status ZipArchiveWriter::Close() {
    if (!handle_) {
        return ZipFailure(kZipNotOpen, {});
    }
    zipFile z = handle_->zip;
    const std::string path = std::move(handle_->path);
    handle_->zip = nullptr;
    handle_.reset();
    if (zipClose(z, nullptr) != ZIP_OK) {
        return ZipFailure(kZipWriteFailed, path);
    }
    return {};
}

}  // namespace quillbox
