// The transfer container: a ZIP archive with the single entry "transfer.dat" that carries one
// file between the programs. Free functions, safe on any thread for distinct paths.
#pragma once

#include <string>

#include "common/zip/ZipArchiveReader.h"

namespace quillbox {

inline constexpr const char* kTransferEntryName = "transfer.dat";

// Creates archivePath holding sourcePath as "transfer.dat". False when the archive cannot be
// created or the source cannot be read; a failed archive is not left behind.
bool PackTransferContainer(const std::string& archivePath, const std::string& sourcePath);

// Extracts every entry of archivePath in index order to targetPath (the last one wins),
// whatever the entries are named. True only when the archive opened, held at least one file
// entry (a folder entry fails) and every entry extracted completely. The data goes to
// targetPath + ".part" first and replaces targetPath only on success, so on failure targetPath
// keeps what it held before (or stays missing). Unpacks running at the same time need targets
// of their own. OwnerOnly for a target outside the project trees (Temp).
bool UnpackTransferContainer(const std::string& archivePath, const std::string& targetPath,
                             ExtractedAccess access = ExtractedAccess::Default);

}  // namespace quillbox
