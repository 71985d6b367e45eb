#include "protocol/BackgroundDecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillbox::protocol {
namespace {

std::vector<std::uint8_t> Piece(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> piece(size);
    for (std::size_t i = 0; i < size; ++i) {
        piece[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return piece;
}

// Pieces copied and buffers taken whole arrive in order, each cut to its used bytes, also when
// more is handed than the worker may hold at once and buffers come back to be used again.
TEST(BackgroundDecodeTest, CopiedAndTakenPiecesArriveInOrder) {
    std::vector<std::uint8_t> arrived, expected;
    BackgroundDecode beside([&](std::span<const std::uint8_t> piece) {
        arrived.insert(arrived.end(), piece.begin(), piece.end());
        return true;
    });
    std::vector<std::uint8_t> buffer;
    for (int i = 0; i < 40; ++i) {
        const std::size_t size = (1u << 20) - static_cast<std::size_t>(i) * 1000;
        const auto piece = Piece(size, static_cast<std::uint8_t>(i));
        if (i % 3 == 2) {
            beside.Hand(piece);
            expected.insert(expected.end(), piece.begin(), piece.end());
            continue;
        }
        // A buffer larger than its content, as a frame read into a reused buffer is.
        buffer.assign(piece.begin(), piece.end());
        buffer.resize(size + 500, 0xee);
        const std::size_t used = i % 3 == 0 ? size : size - 7;
        beside.Take(buffer, used);
        expected.insert(expected.end(), piece.begin(), piece.begin() + used);
    }
    EXPECT_TRUE(beside.Finish());
    EXPECT_EQ(arrived, expected);
}

TEST(BackgroundDecodeTest, AFailedPieceDropsTheLaterOnesAndFinishTellsIt) {
    int added = 0;
    BackgroundDecode beside([&](std::span<const std::uint8_t>) { return ++added < 2; });
    std::vector<std::uint8_t> buffer;
    for (int i = 0; i < 5; ++i) {
        buffer = Piece(1000, 1);
        beside.Take(buffer, buffer.size());
    }
    EXPECT_FALSE(beside.Finish());
    EXPECT_EQ(added, 2);
}

}  // namespace
}  // namespace quillbox::protocol
