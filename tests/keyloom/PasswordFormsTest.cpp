#include <gtest/gtest.h>

#include <string>

#include "common/crypto/Credentials.h"
#include "common/crypto/Md5Digest.h"
#include "keyloom/PasswordForms.h"
#include "support/StoredForms.h"

namespace quillbox::keyloom {
namespace {

// 32 lowercase hex characters.
bool IsKeyText(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(PasswordFormsTest, LengthsOfTheEncryptedFormFollowTheBlocks) {
    const struct {
        std::size_t length;
        std::size_t hexLength;
    } cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 64}, {31, 64}, {32, 96}, {243, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string password(c.length, 'q');
        const auto forms = GeneratePasswordForms(password);
        ASSERT_TRUE(forms);
        EXPECT_TRUE(IsKeyText(forms->passwordHash));
        EXPECT_EQ(forms->encryptedPassword.size(), c.hexLength);
        EXPECT_EQ(DecryptClientPassword(forms->encryptedPassword), password);
    }
}

TEST(PasswordFormsTest, SameTextsAsTheCredentialTransformsAndRepeatable) {
    const auto a = GeneratePasswordForms("Gr\xC3\xBCn-42");  // "Grün-42"
    const auto b = GeneratePasswordForms("Gr\xC3\xBCn-42");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->passwordHash, HashPassword("Gr\xC3\xBCn-42"));
    EXPECT_EQ(a->encryptedPassword, EncryptClientPassword("Gr\xC3\xBCn-42"));
    EXPECT_EQ(a->passwordHash, b->passwordHash);
    EXPECT_EQ(a->encryptedPassword, b->encryptedPassword);
    // The salted form is salted afresh: another text each time, each matching the password.
    EXPECT_TRUE(quillbox::test::IsNewFormOf(a->storedPassword, "Gr\xC3\xBCn-42"));
    EXPECT_TRUE(quillbox::test::IsNewFormOf(b->storedPassword, "Gr\xC3\xBCn-42"));
    EXPECT_NE(a->storedPassword, b->storedPassword);

    // The empty password is valid: the hash of the salt alone.
    const auto empty = GeneratePasswordForms("");
    ASSERT_TRUE(empty);
    Md5Digest md5;
    EXPECT_EQ(empty->passwordHash, md5.DigestText("k2Wq7MxLp5d8"));
}

TEST(PasswordFormsTest, ClientKeyChangesOnlyTheEncryptedForm) {
    const auto builtIn = GeneratePasswordForms("pw");
    const auto own = GeneratePasswordForms("pw", "Zq8RtW3mVn6Kp1Ls");
    ASSERT_TRUE(builtIn && own);
    EXPECT_EQ(builtIn->passwordHash, own->passwordHash);
    EXPECT_NE(builtIn->encryptedPassword, own->encryptedPassword);
    EXPECT_EQ(DecryptClientPassword(own->encryptedPassword, "Zq8RtW3mVn6Kp1Ls"), "pw");
}

TEST(PasswordFormsTest, PasswordBeyondTheHashLimitIsRefused) {
    EXPECT_TRUE(GeneratePasswordForms(std::string(243, 'x')));
    EXPECT_FALSE(GeneratePasswordForms(std::string(244, 'x')));
    EXPECT_FALSE(GeneratePasswordForms(std::string(256, 'x')));
    EXPECT_NE(PasswordTooLongText().find("243"), std::string::npos);
}

}  // namespace
}  // namespace quillbox::keyloom
