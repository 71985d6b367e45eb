#include "common/crypto/AesBlockCipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace quillbox {
namespace {

using Block = std::array<std::uint8_t, 16>;

Block FromHex(const std::string& hex) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return block;
}

struct KnownAnswer {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197: the cipher example of appendix B and the AES-128 example of appendix C.1.
constexpr KnownAnswer kFips197[] = {
    {"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"AppendixC1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

class AesBlockCipherKnownAnswer : public testing::TestWithParam<KnownAnswer> {};

TEST_P(AesBlockCipherKnownAnswer, EncryptsAndDecryptsTheStandardVector) {
    const KnownAnswer& v = GetParam();
    AesBlockCipher aes;
    aes.SetKey(FromHex(v.key));
    Block plain = FromHex(v.plain);
    Block out{};
    aes.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, FromHex(v.cipher));
    Block back{};
    aes.DecryptBlock(out.data(), back.data());
    EXPECT_EQ(back, plain);
    // The same object keeps working block after block.
    aes.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, FromHex(v.cipher));
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesBlockCipherKnownAnswer, testing::ValuesIn(kFips197),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AesBlockCipherTest, InPlaceBlockOperations) {
    AesBlockCipher aes;
    aes.SetKey(FromHex(kFips197[1].key));
    Block block = FromHex(kFips197[1].plain);
    aes.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(block, FromHex(kFips197[1].cipher));
    aes.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, FromHex(kFips197[1].plain));
}

TEST(AesBlockCipherTest, NewKeyReplacesTheOld) {
    AesBlockCipher aes;
    aes.SetKey(FromHex(kFips197[0].key));
    aes.SetKey(FromHex(kFips197[1].key));
    Block plain = FromHex(kFips197[1].plain);
    Block out{};
    aes.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, FromHex(kFips197[1].cipher));
}

template <typename Fn>
std::string ThrownText(Fn&& fn) {
    try {
        fn();
    } catch (const AesUsageError& e) {
        const std::exception& base = e;
        return base.what();
    }
    return "<nothing thrown>";
}

TEST(AesBlockCipherTest, ProgrammingErrorsThrowTheirTexts) {
    AesBlockCipher aes;
    Block in{};
    Block out{};
    EXPECT_FALSE(aes.IsInitialized());
    EXPECT_EQ(ThrownText([&] { aes.EncryptBlock(in.data(), out.data()); }),
              "Object not Initialized");
    EXPECT_EQ(ThrownText([&] { aes.DecryptBlock(in.data(), out.data()); }),
              "Object not Initialized");
    EXPECT_EQ(ThrownText([&] { aes.SetKey(static_cast<const std::uint8_t*>(nullptr)); }),
              "Empty key");
    EXPECT_FALSE(aes.IsInitialized());
}

TEST(AesBlockCipherTest, NullKeyKeepsTheEarlierKey) {
    AesBlockCipher aes;
    aes.SetKey(FromHex(kFips197[1].key));
    EXPECT_THROW(aes.SetKey(static_cast<const std::uint8_t*>(nullptr)), AesUsageError);
    Block plain = FromHex(kFips197[1].plain);
    Block out{};
    aes.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, FromHex(kFips197[1].cipher));
}

TEST(AesBlockCipherTest, CopiesAndMovesCarryTheKey) {
    const Block plain = FromHex(kFips197[1].plain);
    const Block expected = FromHex(kFips197[1].cipher);
    Block out{};

    AesBlockCipher original;
    original.SetKey(FromHex(kFips197[1].key));
    AesBlockCipher copy(original);
    copy.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, expected);

    // Rekeying the copy leaves the original alone.
    copy.SetKey(FromHex(kFips197[0].key));
    original.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, expected);

    AesBlockCipher assigned;
    assigned = original;
    assigned.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, expected);
    assigned = AesBlockCipher();  // an unkeyed source leaves the target unkeyed
    EXPECT_THROW(assigned.EncryptBlock(plain.data(), out.data()), AesUsageError);

    AesBlockCipher moved(std::move(original));
    moved.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, expected);
    EXPECT_THROW(original.EncryptBlock(plain.data(), out.data()), AesUsageError);
    original.SetKey(FromHex(kFips197[1].key));  // a moved-from object can be keyed again
    original.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace quillbox
