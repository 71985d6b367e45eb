#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quillbox::platform {
namespace {

TEST(RandomTest, ProtocolBytesCoverZeroTo254AndNever255) {
    std::vector<std::uint8_t> bytes(200'000);
    RandomProtocolBytes(bytes);
    std::array<int, 256> seen{};
    for (std::uint8_t b : bytes) {
        ++seen[b];
    }
    EXPECT_EQ(seen[255], 0);
    for (int v = 0; v < 255; ++v) {
        // Expected about 784 each; a value far outside this range means a skewed draw.
        EXPECT_GT(seen[v], 500) << v;
        EXPECT_LT(seen[v], 1100) << v;
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NE(RandomProtocolByte(), 255);
    }
}

TEST(RandomTest, RawBytesUseTheFullRangeAndDiffer) {
    std::vector<std::uint8_t> bytes(100'000);
    RandomBytes(bytes);
    std::array<int, 256> seen{};
    for (std::uint8_t b : bytes) {
        ++seen[b];
    }
    EXPECT_GT(seen[255], 0);
    std::array<std::uint8_t, 32> a{}, b{};
    RandomBytes(a);
    RandomBytes(b);
    EXPECT_NE(a, b);
    RandomBytes(std::span<std::uint8_t>());  // nothing to fill is fine
}

}  // namespace
}  // namespace quillbox::platform
