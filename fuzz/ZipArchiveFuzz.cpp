// ZipArchiveReader, UnpackTransferContainer and a ContainerUnpacker fed in pieces on arbitrary
// bytes as an archive: a clear status or a file, never a crash; nothing is written outside the
// folder the caller names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzTempDir.h"
#include "common/zip/ContainerUnpacker.h"
#include "common/zip/TransferContainer.h"
#include "common/zip/ZipArchiveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const quillbox::fuzz::FuzzTempDir dir("qbfuzz-zip");
    const fs::path out = dir.Path() / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    const std::string archive = dir.Write("input.zip", data, size);

    {
        quillbox::ZipArchiveReader reader;
        if (reader.Open(archive).Ok()) {
            const int count = reader.EntryCount();
            // Entries beyond a few cost time without new paths.
            for (int i = -1; i <= count && i < 8; ++i) {
                if (auto entry = reader.Entry(i)) {
                    (void)reader.Extract(i, (out / ("entry" + std::to_string(i))).string());
                }
            }
            (void)reader.Extract(count, (out / "beyond").string());
            reader.Close();
        }
    }
    (void)quillbox::UnpackTransferContainer(archive, (out / "unpacked.dat").string());
    {
        // As blocks arrive: pieces of 1 to 256 bytes, the size taken from the first byte.
        const std::size_t piece = size > 0 ? 1 + data[0] : 1;
        quillbox::ContainerUnpacker unpacker((out / "pieces.dat").string(),
                                             quillbox::ContainerUnpacker::kNoLimit);
        for (std::size_t at = 0; at < size; at += piece) {
            unpacker.Append(data + at, std::min(piece, size - at));
        }
        (void)unpacker.Finish();
    }
    return 0;
}
