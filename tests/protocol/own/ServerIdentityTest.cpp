#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "protocol/own/ServerIdentity.h"
#include "support/TempDir.h"

namespace quillbox::protocol::own {
namespace {

TEST(ServerIdentityTest, MadeOnceThenLoadedWithTheSameFingerprint) {
    test::TempDir dir;
    bool made = false;
    std::string error;
    const auto first = LoadOrMakeServerIdentity(dir.path(), made, error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(made);
    const IdentityFiles files = IdentityFilesIn(dir.path());
    EXPECT_EQ(platform::fs::PermissionBits(files.key), 0600u);
    EXPECT_EQ(platform::fs::PermissionBits(files.certificate), 0600u);
    const std::string fingerprint = first->Fingerprint();
    EXPECT_EQ(fingerprint.size(), 95u);

    const auto again = LoadOrMakeServerIdentity(dir.path(), made, error);
    ASSERT_TRUE(again) << error;
    EXPECT_FALSE(made);
    EXPECT_EQ(again->Fingerprint(), fingerprint);
}

TEST(ServerIdentityTest, DamagedOrHalfIdentityIsAnErrorAndNeverReplaced) {
    test::TempDir dir;
    bool made = false;
    std::string error;
    ASSERT_TRUE(LoadOrMakeServerIdentity(dir.path(), made, error));
    const IdentityFiles files = IdentityFilesIn(dir.path());
    std::string certificate;
    ASSERT_TRUE(platform::fs::ReadWholeFile(files.certificate, certificate));

    // Another identity's certificate beside this key.
    test::TempDir other;
    ASSERT_TRUE(LoadOrMakeServerIdentity(other.path(), made, error));
    ASSERT_TRUE(
        platform::fs::CopyFile(IdentityFilesIn(other.path()).certificate, files.certificate, true));
    EXPECT_FALSE(LoadOrMakeServerIdentity(dir.path(), made, error));
    EXPECT_NE(error.find("does not belong"), std::string::npos) << error;

    dir.Write("ServerIdentity.crt", "not a certificate");
    EXPECT_FALSE(LoadOrMakeServerIdentity(dir.path(), made, error));

    ASSERT_TRUE(platform::fs::Delete(files.certificate));
    EXPECT_FALSE(LoadOrMakeServerIdentity(dir.path(), made, error));
    EXPECT_FALSE(made);
    EXPECT_FALSE(platform::fs::Exists(files.certificate));
}

TEST(ServerIdentityTest, FingerprintsCompareWithoutCaseAndColons) {
    const std::string a(95, 'a');
    std::string fingerprint;
    for (int i = 0; i < 32; ++i) {
        fingerprint += (i ? ":" : "") + std::string("ab");
    }
    std::string upper = fingerprint;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string bare;
    for (char c : fingerprint) {
        if (c != ':')
            bare += c;
    }
    EXPECT_TRUE(SameFingerprint(fingerprint, upper));
    EXPECT_TRUE(SameFingerprint(bare, fingerprint));
    std::string different = fingerprint;
    different[0] = 'c';
    EXPECT_FALSE(SameFingerprint(fingerprint, different));
    EXPECT_FALSE(SameFingerprint("", ""));
    EXPECT_FALSE(SameFingerprint(bare.substr(2), bare.substr(2)));
    EXPECT_FALSE(SameFingerprint(a, a));  // not hex pairs of the right count
}

}  // namespace
}  // namespace quillbox::protocol::own
