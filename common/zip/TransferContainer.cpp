#include "common/zip/TransferContainer.h"

#include <vector>

#include "common/zip/ContainerUnpacker.h"
#include "common/zip/ReadAhead.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {
constexpr std::size_t kFileNameLimit = 255;  // bytes of one name on Linux file systems
constexpr std::size_t kCopyPiece = 256u << 10;
}  // namespace

std::unique_ptr<ZipStreamWriter> TransferContainerOf(const std::string& sourcePath,
                                                     std::size_t memoryBudget) {
    ZipStreamWriter::Options options;
    options.memoryBudget = memoryBudget;
    return std::make_unique<ZipStreamWriter>(
        std::vector<ZipSourceFile>{{kTransferEntryName, sourcePath}}, options);
}

std::unique_ptr<ZipStreamWriter> TransferContainerBelow(const std::string& root,
                                                        const std::string& sourcePath,
                                                        std::size_t memoryBudget) {
    ZipStreamWriter::Options options;
    options.memoryBudget = memoryBudget;
    ZipSourceFile source{kTransferEntryName, sourcePath, root};
    return std::make_unique<ZipStreamWriter>(std::vector<ZipSourceFile>{std::move(source)},
                                             options);
}

std::unique_ptr<ByteSource> SendingSource(std::unique_ptr<ZipStreamWriter> prepared) {
    if (prepared->DeflatesWhileReading()) {
        return std::make_unique<ReadAhead>(std::move(prepared));
    }
    return prepared;
}

std::string ReceivingPath(const std::string& target) {
    const std::string_view parent = platform::ParentPart(target);
    const std::string_view name = platform::LastPart(target);
    std::string temp = "~" + std::string(name) + ".part";
    if (temp.size() > kFileNameLimit) {
        temp = "~receiving.part";
    }
    return parent.empty() ? temp : platform::JoinPath(parent, temp);
}

bool IsReceivingName(std::string_view name) {
    return name.size() > 6 && name.starts_with('~') && name.ends_with(".part");
}

bool PackTransferContainer(const std::string& archivePath, const std::string& sourcePath) {
    auto container = TransferContainerOf(sourcePath);
    if (container->Prepare() != ZipStreamWriter::State::Ready) {
        return false;
    }
    platform::File out;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.share = platform::File::Share::Exclusive;
    mode.ownerOnly = true;  // every archive we write holds project data or secrets
    if (out.Open(archivePath, mode) != platform::FileError::None) {
        return false;
    }
    std::vector<std::uint8_t> piece(kCopyPiece);
    bool ok = true;
    for (;;) {
        const std::size_t n = container->Read(piece.data(), piece.size());
        if (n == 0) {
            ok = !container->Failed();
            break;
        }
        if (out.Write(piece.data(), n) != platform::FileError::None) {
            ok = false;
            break;
        }
    }
    ok = out.Close() == platform::FileError::None && ok;
    if (!ok) {
        // An archive without the file would reach the peer as an empty or wrong transfer.
        platform::fs::Delete(archivePath);
    }
    return ok;
}

bool UnpackTransferContainer(const std::string& archivePath, const std::string& targetPath,
                             ExtractedAccess access, std::uint64_t entryLimit) {
    platform::File in;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    mode.share = platform::File::Share::DenyWrite;
    if (in.Open(archivePath, mode) != platform::FileError::None) {
        return false;
    }
    ContainerUnpacker unpacker(ReceivingPath(targetPath), entryLimit, access);
    std::vector<std::uint8_t> piece(kCopyPiece);
    for (;;) {
        std::size_t got = 0;
        if (in.Read(piece.data(), piece.size(), got) != platform::FileError::None) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!unpacker.Append(piece.data(), got)) {
            return false;
        }
    }
    if (!unpacker.Finish()) {
        return false;
    }
    if (!platform::fs::Move(unpacker.Path(), targetPath)) {
        platform::fs::Delete(unpacker.Path());
        return false;
    }
    return true;
}

}  // namespace quillbox
