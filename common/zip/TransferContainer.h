// The transfer container: a ZIP archive with the single entry "transfer.dat" that carries one
// file between the programs, produced as a stream for the sender and unpacked as it arrives by
// the receiver (ContainerUnpacker). Free functions, safe on any thread for distinct paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/zip/ContainerUnpacker.h"
#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipStreamWriter.h"

namespace quillbox {

inline constexpr const char* kTransferEntryName = "transfer.dat";

// The container of sourcePath, still to be prepared (ZipStreamWriter::Prepare).
std::unique_ptr<ZipStreamWriter> TransferContainerOf(
    const std::string& sourcePath,
    std::size_t memoryBudget = ZipStreamWriter::kDefaultMemoryBudget);

// The same for a project file below root, opened without following a link on the way.
std::unique_ptr<ZipStreamWriter> TransferContainerBelow(
    const std::string& root, const std::string& sourcePath,
    std::size_t memoryBudget = ZipStreamWriter::kDefaultMemoryBudget);

// The bytes of a prepared stream for sending: the stream itself when its bytes are in memory,
// otherwise the stream read ahead on a helper thread, so deflating overlaps with sending.
std::unique_ptr<ByteSource> SendingSource(std::unique_ptr<ZipStreamWriter> prepared);

// The temporary name beside target under which a received file is written before it replaces
// target: "~" and target's name with ".part" (a shorter fixed name when that would be too long
// for the file system). Names beginning with "~" are never scanned or transferred.
std::string ReceivingPath(const std::string& target);
// A name that ReceivingPath gives: what a receive cut short by a crash leaves behind.
bool IsReceivingName(std::string_view name);

// Creates archivePath holding sourcePath as "transfer.dat". False when the archive cannot be
// created or the source cannot be read; a failed archive is not left behind.
bool PackTransferContainer(const std::string& archivePath, const std::string& sourcePath);

// Unpacks the container in archivePath to targetPath as a receiver does (ContainerUnpacker): the
// content goes to ReceivingPath(targetPath) first and replaces targetPath only when the archive
// was complete and undamaged, so on failure targetPath keeps what it held before (or stays
// missing). OwnerOnly for a target outside the project trees (Temp); entryLimit as for
// ContainerUnpacker.
bool UnpackTransferContainer(const std::string& archivePath, const std::string& targetPath,
                             ExtractedAccess access = ExtractedAccess::Default,
                             std::uint64_t entryLimit = ContainerUnpacker::kNoLimit);

}  // namespace quillbox
