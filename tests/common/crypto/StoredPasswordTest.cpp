// The server's stored password forms: known answers of both, the salted form's round trip, and
// stored texts that are neither form.
#include "common/crypto/StoredPassword.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/crypto/Credentials.h"

namespace quillbox {
namespace {

// Computed independently of this code (scrypt with the salt bytes 0..15, a 32-byte key).
constexpr const char* kScryptPa55 =
    "$scrypt$ln=4,r=8,p=1$AAECAwQFBgcICQoLDA0ODw$5j1BX5xlXNafW8gMNowt892lBI/t5GIJg1SyssXsrAE";
// The password bytes E4 78: "äx", each character its low byte; r and p each other than 1.
constexpr const char* kScryptUmlaut =
    "$scrypt$ln=4,r=2,p=3$AAECAwQFBgcICQoLDA0ODw$xdfTbdAQvvWlQ3+483rujRiimevdEkjzn2bG8QT0Afo";
// MD5 of "k2Wq7Mx" + "pa55-word" + "Lp5d8".
constexpr const char* kOldPa55 = "6537525592741f72062af8652fd1e301";

TEST(StoredPasswordTest, KnownAnswersOfBothForms) {
    const struct {
        const char* stored;
        const char* password;
        bool matches;
        bool oldForm;
        StoredPasswordForm form;
    } cases[] = {
        {kScryptPa55, "pa55-word", true, false, StoredPasswordForm::Scrypt},
        {kScryptPa55, "pa55-Word", false, false, StoredPasswordForm::Scrypt},
        {kScryptPa55, "", false, false, StoredPasswordForm::Scrypt},
        {kScryptUmlaut, "\xC3\xA4x", true, false, StoredPasswordForm::Scrypt},
        {kScryptUmlaut, "ax", false, false, StoredPasswordForm::Scrypt},
        {kOldPa55, "pa55-word", true, true, StoredPasswordForm::OldDigest},
        {kOldPa55, "pa55-word ", false, true, StoredPasswordForm::OldDigest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.password);
        EXPECT_EQ(FormOfStoredPassword(c.stored), c.form);
        const PasswordVerdict verdict = VerifyPassword(c.stored, c.password);
        EXPECT_EQ(verdict.matches, c.matches);
        EXPECT_EQ(verdict.oldForm, c.oldForm);
    }
    EXPECT_EQ(HashPassword("pa55-word"), kOldPa55);
}

TEST(StoredPasswordTest, NewFormsAreSaltedAfreshAndMatchOnlyTheirPassword) {
    std::set<std::string> seen;
    for (const char* password : {"s3cret", "s3cret", ""}) {
        SCOPED_TRACE(password);
        const std::string stored = HashPasswordForStorage(password);
        EXPECT_EQ(stored.rfind("$scrypt$ln=14,r=8,p=1$", 0), 0u) << stored;
        // It fits where the old form went, and no old form looks like it.
        EXPECT_EQ(stored.size(), 88u);
        EXPECT_EQ(FormOfStoredPassword(stored), StoredPasswordForm::Scrypt);
        EXPECT_TRUE(seen.insert(stored).second) << "the same salt twice";
        const PasswordVerdict right = VerifyPassword(stored, password);
        EXPECT_TRUE(right.matches);
        EXPECT_FALSE(right.oldForm);
        EXPECT_FALSE(VerifyPassword(stored, std::string(password) + "x").matches);
    }
    // A cheaper cost is stored as such and still checks.
    const std::string cheap = HashPasswordForStorage("pw", {5, 4, 2});
    EXPECT_EQ(cheap.rfind("$scrypt$ln=5,r=4,p=2$", 0), 0u) << cheap;
    EXPECT_TRUE(VerifyPassword(cheap, "pw").matches);
    EXPECT_EQ(HashPasswordForStorage("pw", {30, 8, 1}), "");  // more memory than allowed
}

// A character above U+00FF arrives over the wire as its low byte, like every text: the form an
// administrator stored for it must match that.
TEST(StoredPasswordTest, APasswordMatchesItsFormAsItArrivesOverTheWire) {
    const std::string stored = HashPasswordForStorage("\xE2\x82\xAC");  // U+20AC
    EXPECT_TRUE(VerifyPassword(stored, "\xC2\xAC").matches);            // U+00AC
}

TEST(StoredPasswordTest, TextsOfNeitherFormMatchNothing) {
    const std::string salt = "AAECAwQFBgcICQoLDA0ODw";
    const std::string key = "5j1BX5xlXNafW8gMNowt892lBI/t5GIJg1SyssXsrAE";
    const std::string cases[] = {
        "",
        "h",
        "$scrypt$",
        "$scrypt$ln=4,r=8,p=1$",
        "$scrypt$ln=4,r=8,p=1$" + salt,
        "$scrypt$ln=4,r=8,p=1$" + salt + "$",
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key + "$",
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key + "A",                // 33 bytes of key
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key.substr(1),            // 31 bytes
        "$scrypt$ln=4,r=8,p=1$" + salt + "A$" + key,                     // salt too long
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key.substr(0, 42) + "B",  // unused bits set
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key.substr(0, 42) + "=",
        "$scrypt$ln=4,r=8,p=1$" + salt + "$" + key.substr(0, 41) + "-_",
        "$scrypt$ln=04,r=8,p=1$" + salt + "$" + key,
        "$scrypt$ln=0,r=8,p=1$" + salt + "$" + key,
        "$scrypt$ln=4,r=0,p=1$" + salt + "$" + key,
        "$scrypt$ln=4,r=8,p=0$" + salt + "$" + key,
        "$scrypt$ln=4,r=8$" + salt + "$" + key,
        "$scrypt$r=8,ln=4,p=1$" + salt + "$" + key,
        "$scrypt$ln=4,r=8,p=1000$" + salt + "$" + key,
        "$scrypt$ln=-4,r=8,p=1$" + salt + "$" + key,
        "$scrypt$ln=99,r=8,p=1$" + salt + "$" + key,
        "$scrypt$ln=20,r=8,p=1$" + salt + "$" + key,  // 1 GiB a check
        "$SCRYPT$ln=4,r=8,p=1$" + salt + "$" + key,
        " $scrypt$ln=4,r=8,p=1$" + salt + "$" + key,
        "6537525592741F72062AF8652FD1E301",   // the old form is lower case
        "6537525592741f72062af8652fd1e30",    // 31 characters
        "6537525592741f72062af8652fd1e3011",  // 33
        "6537525592741f72062af8652fd1e30g",
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(FormOfStoredPassword(stored), StoredPasswordForm::Unknown);
        for (const char* password : {"pa55-word", "", "h"}) {
            const PasswordVerdict verdict = VerifyPassword(stored, password);
            EXPECT_FALSE(verdict.matches);
            EXPECT_FALSE(verdict.oldForm);
        }
    }
}

}  // namespace
}  // namespace quillbox
