#include "common/crypto/CipherBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillbox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FIPS-197 appendix C.1.
constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
constexpr const char* kCipherHex = "69c4e0d86a7b0430d8cdb78070b4c55a";

Bytes Sequence(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

class CipherBufferTest : public testing::Test {
  protected:
    CipherBufferTest() { aes_.SetKey(kKey); }

    Bytes EncryptOne(Bytes block) {
        block.resize(16, 0);
        Bytes out(16);
        aes_.EncryptBlock(block.data(), out.data());
        return out;
    }

    AesBlockCipher aes_;
};

TEST_F(CipherBufferTest, EncryptPadsTheLastBlockWithZeros) {
    struct Case {
        std::size_t in;
        std::size_t out;
    };
    for (Case c :
         {Case{0, 0}, Case{1, 16}, Case{15, 16}, Case{16, 16}, Case{17, 32}, {1280, 1280}}) {
        SCOPED_TRACE(c.in);
        Bytes plain = Sequence(c.in);
        Bytes encrypted = EncryptBuffer(aes_, plain);
        ASSERT_EQ(encrypted.size(), c.out);
        if (c.out == 0) {
            continue;
        }
        // Block by block in order, the last one completed with zero bytes.
        std::size_t lastStart = c.out - 16;
        Bytes last(plain.begin() + static_cast<std::ptrdiff_t>(lastStart), plain.end());
        EXPECT_EQ(
            Bytes(encrypted.begin() + static_cast<std::ptrdiff_t>(lastStart), encrypted.end()),
            EncryptOne(last));
        EXPECT_EQ(
            Bytes(encrypted.begin(), encrypted.begin() + 16),
            EncryptOne(Bytes(plain.begin(), plain.begin() + std::min<std::size_t>(16, c.in))));

        Bytes back = DecryptBuffer(aes_, encrypted);
        ASSERT_EQ(back.size(), c.out);
        plain.resize(c.out, 0);  // the padding stays in the output
        EXPECT_EQ(back, plain);
    }
}

TEST_F(CipherBufferTest, TextAndByteInputsAgree) {
    EXPECT_EQ(EncryptBuffer(aes_, std::string_view("\x01\x02\x03", 3)),
              EncryptBuffer(aes_, Bytes{1, 2, 3}));
    EXPECT_EQ(EncryptToHex(aes_, std::string_view("\x01\x02\x03", 3)),
              EncryptToHex(aes_, Bytes{1, 2, 3}));
}

TEST_F(CipherBufferTest, FixedBuffersForPacketBlocks) {
    Bytes plain = Sequence(1280);
    std::array<std::uint8_t, 1280> encrypted{};
    ASSERT_EQ(EncryptBuffer(aes_, plain, encrypted), 1280u);
    std::array<std::uint8_t, 1280> decrypted{};
    ASSERT_EQ(DecryptBuffer(aes_, encrypted, decrypted), 1280u);
    EXPECT_EQ(Bytes(decrypted.begin(), decrypted.end()), plain);

    // Too small an output buffer is refused untouched.
    std::array<std::uint8_t, 16> small{};
    EXPECT_EQ(EncryptBuffer(aes_, Sequence(17), small), 0u);
    EXPECT_EQ(DecryptBuffer(aes_, encrypted, small), 0u);
    EXPECT_EQ(small, (std::array<std::uint8_t, 16>{}));
}

TEST_F(CipherBufferTest, DecryptIgnoresATrailingPartialBlock) {
    Bytes encrypted = EncryptBuffer(aes_, Sequence(16));
    Bytes withTail = encrypted;
    withTail.insert(withTail.end(), {1, 2, 3});
    EXPECT_EQ(DecryptBuffer(aes_, withTail), Sequence(16));
    EXPECT_TRUE(DecryptBuffer(aes_, Bytes{1, 2, 3}).empty());
}

TEST_F(CipherBufferTest, HexRoundTrip) {
    Bytes plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                   0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    std::string hex = EncryptToHex(aes_, plain);
    EXPECT_EQ(hex, kCipherHex);
    EXPECT_EQ(DecryptFromHex(aes_, hex), plain);

    Bytes longer = Sequence(40);
    hex = EncryptToHex(aes_, longer);
    EXPECT_EQ(hex.size(), 96u);
    longer.resize(48, 0);
    EXPECT_EQ(DecryptFromHex(aes_, hex), longer);
    EXPECT_EQ(EncryptToHex(aes_, Bytes{}), "");
    EXPECT_TRUE(DecryptFromHex(aes_, "").empty());
}

TEST_F(CipherBufferTest, UpperCaseHexDoesNotDecodeBack) {
    std::string upper = "69C4E0D86A7B0430D8CDB78070B4C55A";
    Bytes plain = DecryptFromHex(aes_, kCipherHex);
    ASSERT_EQ(plain.size(), 16u);
    Bytes fromUpper = DecryptFromHex(aes_, upper);
    ASSERT_EQ(fromUpper.size(), 16u);
    EXPECT_NE(fromUpper, plain);
}

Bytes Padded(Bytes block) {
    block.resize(16, 0);
    return block;
}

// DecryptFromHex decodes each 32-character chunk into a zeroed block; encrypting its output again
// shows the block it decoded.
TEST_F(CipherBufferTest, HexPairDecodingRules) {
    struct Case {
        const char* name;
        std::string hex;
        Bytes block;
    };
    const Case cases[] = {
        {"lowercase pairs", "ff00a5", {0xff, 0x00, 0xa5}},
        {"bad first digit gives 0", "g1A1", {0x00, 0x00}},
        {"bad second digit gives the first digit", "1Ag7", {0x01, 0x00}},
        {"bad second digit, high first digit", "f z", {0x0f, 0x00}},
        {"odd last character ignored", "abc", {0xab}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes decrypted = DecryptFromHex(aes_, c.hex);
        ASSERT_EQ(decrypted.size(), 16u);
        EXPECT_EQ(EncryptBuffer(aes_, decrypted), Padded(c.block));
    }
}

TEST_F(CipherBufferTest, ShortLastChunkIsAZeroFilledBlock) {
    std::string hex = std::string(kCipherHex) + "7";  // 33 characters: a second, empty block
    Bytes decrypted = DecryptFromHex(aes_, hex);
    ASSERT_EQ(decrypted.size(), 32u);
    Bytes second(decrypted.begin() + 16, decrypted.end());
    EXPECT_EQ(EncryptBuffer(aes_, second), Padded({}));
}

TEST(CipherBufferNoKey, ThrowsOnlyWhenThereIsABlockToProcess) {
    AesBlockCipher aes;
    EXPECT_TRUE(EncryptBuffer(aes, Bytes{}).empty());
    EXPECT_THROW(EncryptBuffer(aes, Bytes{1}), AesUsageError);
    EXPECT_THROW(DecryptFromHex(aes, "00"), AesUsageError);
}

}  // namespace
}  // namespace quillbox
