#include "common/crypto/Credentials.h"

#include <gtest/gtest.h>

#include <string>

#include "common/crypto/AesBlockCipher.h"
#include "common/crypto/CipherBuffer.h"
#include "common/crypto/Md5Digest.h"

namespace quillbox {
namespace {

std::string Md5(std::string_view bytes) {
    Md5Digest md5;
    return md5.DigestBytes(bytes);
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

bool IsLowerHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

struct PasswordCase {
    const char* name;
    std::string password;
    std::string saltedBytes;  // what the hash digests
    std::size_t hexLength;    // of the encrypted form
    std::string decrypted;
};

std::string Salted(std::string_view bytes) {
    return "k2Wq7Mx" + std::string(bytes) + "Lp5d8";
}

TEST(CredentialsTest, PasswordEdgeCases) {
    const std::string s15 = Repeat("a", 15);
    const std::string s16 = Repeat("b", 16);
    const std::string s200 = Repeat("0123456789", 20);
    const std::string s255 = Repeat("z", 255);
    const PasswordCase cases[] = {
        {"empty", "", "k2Wq7MxLp5d8", 32, ""},
        {"15 characters", s15, Salted(s15), 32, s15},
        {"16 characters", s16, Salted(s16), 64, s16},
        {"200 characters (length byte above 127)", s200, Salted(s200), 416, s200},
        {"255 characters", s255, Salted(s255), 512, s255},
        {"a-umlaut", "P\xC3\xA4ss", Salted("P\xE4ss"), 32, "P\xC3\xA4ss"},
        {"above U+00FF loses its high byte", "x\xC5\x81y", Salted("xAy"), 32, "xAy"},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hash = HashPassword(c.password);
        EXPECT_EQ(hash, Md5(c.saltedBytes));
        EXPECT_EQ(hash.size(), 32u);
        EXPECT_TRUE(IsLowerHex(hash));

        std::string encrypted = EncryptClientPassword(c.password);
        EXPECT_EQ(encrypted.size(), c.hexLength);
        EXPECT_TRUE(IsLowerHex(encrypted));
        EXPECT_EQ(encrypted, EncryptClientPassword(c.password));  // deterministic
        EXPECT_EQ(DecryptClientPassword(encrypted), c.decrypted);
    }
}

// Stored configurations depend on these exact forms (salt, byte mask 0x3C, default key, AES-128
// with zero padding); the expected values come from an independent implementation.
TEST(CredentialsTest, KnownStoredForms) {
    EXPECT_EQ(HashPassword(""), "3024ef38fd963916d5ba21ffaad34136");
    EXPECT_EQ(HashPassword("secret"), "2aabf5ec6b770d9eaf09228b1a311006");
    EXPECT_EQ(EncryptClientPassword("secret"), "d439812f8772f34043436f2258d3a8cb");
    EXPECT_EQ(EncryptClientPassword("Gr\xC3\xBC\xC3\x9F"
                                    "e"),
              "436b9f0b8970d5282bc36d6c5141fd7a");
    EXPECT_EQ(EncryptClientPassword("abcdefghijklmnop"),
              "9d19b501bf5cdb9097f37c683066ba136d70096b62c7822b316ff0f1093d97d1");
    EXPECT_EQ(DecryptClientPassword("d439812f8772f34043436f2258d3a8cb"), "secret");
}

TEST(CredentialsTest, ZeroLowByteEndsTheHashedText) {
    EXPECT_EQ(HashPassword(std::string("ab\0cd", 5)), Md5("k2Wq7Mxab"));
    EXPECT_EQ(HashPassword("ab\xC4\x80"
                           "cd"),
              Md5("k2Wq7Mxab"));  // U+0100
    // The encrypted form keeps every byte.
    std::string withZero("ab\0cd", 5);
    EXPECT_EQ(DecryptClientPassword(EncryptClientPassword(withZero)), withZero);
}

TEST(CredentialsTest, KeyBytesRule) {
    const std::array<std::uint8_t, 16> ascii16 = {'H', 'x', '4', 'L', 'b', 'N', '7', 'q',
                                                  'e', '2', 'D', 's', '9', 'J', 'u', 'F'};
    EXPECT_EQ(KeyBytes(kDefaultClientPasswordKey), ascii16);
    EXPECT_EQ(KeyBytes("Hx4LbN7qe2Ds9JuF and more"), ascii16);  // the first 16 characters
    EXPECT_EQ(KeyBytes("ab"), (std::array<std::uint8_t, 16>{'a', 'b'}));
    EXPECT_EQ(KeyBytes("\xC3\xA4"), (std::array<std::uint8_t, 16>{0xE4}));
    EXPECT_EQ(KeyBytes(""), (std::array<std::uint8_t, 16>{}));

    // 15 characters and the same 15 followed by a zero byte are the same key, the same cipher.
    const std::string key15 = "abcdefghijklmno";
    const std::string key15z = key15 + std::string(1, '\0');
    EXPECT_EQ(KeyBytes(key15), KeyBytes(key15z));
    AesBlockCipher a;
    AesBlockCipher b;
    a.SetKey(KeyBytes(key15));
    b.SetKey(KeyBytes(key15z));
    EXPECT_EQ(EncryptToHex(a, std::string_view("payload")),
              EncryptToHex(b, std::string_view("payload")));
    EXPECT_EQ(EncryptClientPassword("pw", key15), EncryptClientPassword("pw", key15z));
}

TEST(CredentialsTest, KeyTextIsASetting) {
    const std::string key = "another key text";
    std::string encrypted = EncryptClientPassword("secret", key);
    EXPECT_NE(encrypted, EncryptClientPassword("secret"));
    EXPECT_EQ(DecryptClientPassword(encrypted, key), "secret");
    EXPECT_NE(DecryptClientPassword(encrypted), "secret");
}

TEST(CredentialsTest, DamagedTextsDecryptToSomePasswordQuietly) {
    const std::string good = EncryptClientPassword("secret");
    std::string upper = good;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const std::string inputs[] = {"",
                                  "0",
                                  "xyz",
                                  good.substr(0, 31),
                                  "e" + good.substr(1),
                                  upper,
                                  std::string(10000, 'f'),
                                  std::string("\0\xff\x80", 3)};
    for (const std::string& hex : inputs) {
        SCOPED_TRACE(hex.substr(0, 40));
        std::string password = DecryptClientPassword(hex);
        EXPECT_NE(password, "secret");
        EXPECT_LE(PasswordLength(password), 255u);
    }
    EXPECT_EQ(DecryptClientPassword(""), "");
}

TEST(CredentialsTest, Limits) {
    struct Case {
        std::string password;
        bool hash;
        bool encrypt;
    };
    const Case cases[] = {
        {Repeat("a", 243), true, true},         {Repeat("a", 244), false, true},
        {Repeat("a", 255), false, true},        {Repeat("a", 256), false, false},
        {Repeat("\xC3\xA4", 243), true, true},  // characters, not UTF-8 bytes, count
        {Repeat("\xC3\xA4", 244), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PasswordLength(c.password));
        EXPECT_EQ(PasswordFitsHash(c.password), c.hash);
        EXPECT_EQ(PasswordFitsEncryption(c.password), c.encrypt);
        EXPECT_EQ(PasswordFitsLimits(c.password), c.hash && c.encrypt);
    }
    EXPECT_EQ(PasswordLength("\xC3\xA4\xC5\x81"), 2u);
}

TEST(CredentialsTest, OverlongPasswords) {
    // Hashing never drops characters; the encrypted form cannot hold more than 255 and refuses.
    const std::string p300 = Repeat("q", 300);
    EXPECT_EQ(HashPassword(p300), Md5(Salted(p300)));
    EXPECT_NE(HashPassword(p300), HashPassword(p300.substr(0, 243)));
    EXPECT_EQ(EncryptClientPassword(Repeat("q", 256)), "");
    EXPECT_EQ(EncryptClientPassword(p300), "");
}

}  // namespace
}  // namespace quillbox
