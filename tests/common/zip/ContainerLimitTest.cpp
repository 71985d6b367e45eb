// The unpacker's bound on what an entry becomes: a container that would inflate beyond the limit
// its receiver was given, or whose entry does not declare its sizes before its data, is refused
// before any content is written, and nothing stays behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/zip/ContainerUnpacker.h"
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

using Refusal = ContainerUnpacker::Refusal;

class ContainerLimitTest : public ::testing::Test {
  protected:
    // The transfer container of content, as a sender streams it.
    std::string Container(const std::string& content) {
        const std::string source = dir_.Write("src/transfer.dat", content);
        auto stream = TransferContainerOf(source);
        EXPECT_EQ(stream->Prepare(), ZipStreamWriter::State::Ready);
        std::string bytes;
        std::vector<std::uint8_t> piece(1280);
        for (std::size_t n; (n = stream->Read(piece.data(), piece.size())) > 0;) {
            bytes.append(reinterpret_cast<const char*>(piece.data()), n);
        }
        return bytes;
    }

    test::TempDir dir_;
};

TEST_F(ContainerLimitTest, AnEntryUnpacksOnlyWithinItsLimit) {
    const std::string zeros(16u << 20, '\0');  // deflates to a few KiB
    const std::string small = "twelve bytes";
    struct Case {
        const char* what;
        std::string content;
        std::function<void(std::string&)> tamper;  // of the archive bytes
        std::uint64_t limit;
        bool unpacks;
        Refusal refusal;
    };
    const std::vector<Case> cases = {
        {"exactly the limit", small, nullptr, small.size(), true, Refusal::None},
        {"below the limit", small, nullptr, 1000, true, Refusal::None},
        {"a bomb beyond the limit", zeros, nullptr, 1u << 20, false, Refusal::OverLimit},
        {"one byte beyond", small, nullptr, small.size() - 1, false, Refusal::OverLimit},
        {"sizes said to follow the data", small,
         [](std::string& b) { b[6] = static_cast<char>(b[6] | 0x08); }, 1000, false,
         Refusal::UndeclaredSize},
        // The local header's uncompressed size (offset 22) claims 8 of the 16 MiB.
        {"a header that claims less", zeros,
         [](std::string& b) {
             b[24] = static_cast<char>(0x80);
             b[25] = 0;
         },
         64u << 20, false, Refusal::None},
        // A deflated entry whose compressed size (offset 18) no deflater could reach.
        {"compressed far beyond its content", small, [](std::string& b) { b[21] = 0x7F; }, 1000,
         false, Refusal::UndeclaredSize},
    };
    for (const Case& c : cases) {
        std::string archive = Container(c.content);
        if (c.tamper) {
            c.tamper(archive);
        }
        const std::string target = dir_ / "out/~transfer.part";
        ContainerUnpacker unpacker(target, c.limit);
        for (std::size_t at = 0; at < archive.size(); at += 1280) {
            const std::string part = archive.substr(at, 1280);
            if (!unpacker.Append(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())) {
                break;
            }
        }
        EXPECT_EQ(unpacker.Finish(), c.unpacks) << c.what;
        EXPECT_EQ(unpacker.RefusedFor(), c.refusal) << c.what;
        EXPECT_EQ(platform::fs::IsFile(target), c.unpacks) << c.what;
        if (c.unpacks) {
            EXPECT_EQ(dir_.Read("out/~transfer.part"), c.content) << c.what;
            platform::fs::Delete(target);
        }
    }
}

TEST_F(ContainerLimitTest, ABombIsRefusedBeforeItsContentIsWritten) {
    const std::string archive = Container(std::string(16u << 20, '\0'));
    const std::string target = dir_ / "out/~bomb.part";
    ContainerUnpacker unpacker(target, 1u << 20);
    // The local header and the first deflated bytes are enough to know.
    EXPECT_FALSE(unpacker.Append(reinterpret_cast<const std::uint8_t*>(archive.data()), 1280));
    EXPECT_EQ(unpacker.RefusedFor(), Refusal::OverLimit);
    EXPECT_FALSE(platform::fs::Exists(target));
}

}  // namespace
}  // namespace quillbox
