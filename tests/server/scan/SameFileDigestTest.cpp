// The direct comparison agrees with comparing the two Md5Digest::DigestFile texts.
#include <gtest/gtest.h>

#include "common/crypto/Md5Digest.h"
#include "server/scan/SameFileDigest.h"
#include "support/TempDir.h"

namespace quillbox::server {
namespace {

TEST(SameFileDigest, AgreesWithTheDigestsOfBothFiles) {
    const std::string big(200000, 'x');
    std::string bigChanged = big;
    bigChanged[199990] = 'y';
    struct Case {
        const char* what;
        const char* a;  // nullptr: no such file
        const char* b;
        std::string contentA, contentB;
    };
    const Case cases[] = {
        {"same", "a", "b", "<x>\n  <y/>\n</x>\n", "<x>\n  <y/>\n</x>\n"},
        {"one byte", "a", "b", "<x>\n  <y/>\n</x>\n", "<x>\n  <z/>\n</x>\n"},
        {"CR LF against LF", "a", "b", "ab\r\ncd\r\n", "ab\ncd\n"},
        {"lines split elsewhere", "a", "b", "ab\ncd\n", "a\nbcd\n"},
        {"after an empty line", "a", "b", "ab\n\nX\n", "ab\n\nY\n"},
        {"lone last character", "a", "b", "ab\nx", "ab\ny"},
        {"last line without break", "a", "b", "ab\ncd", "ab\nce"},
        {"longer", "a", "b", "ab\ncd\n", "ab\ncd\nef\n"},
        {"an empty CR line", "a", "b", "ab\r\n\r\ncd\n", "ab\ncd\n"},
        {"both empty", "a", "b", "", ""},
        {"big, same", "a", "b", big + "\n" + big, big + "\n" + big},
        {"big, late change", "a", "b", big + "\n" + big, big + "\n" + bigChanged},
        {"both missing", nullptr, nullptr, "", ""},
        {"missing against empty", nullptr, "b", "", ""},
        {"missing against content", "a", nullptr, "ab\n", ""},
    };
    for (const Case& c : cases) {
        quillbox::test::TempDir dir;
        const std::string a = c.a ? dir.Write(c.a, c.contentA) : dir / "none-a";
        const std::string b = c.b ? dir.Write(c.b, c.contentB) : dir / "none-b";
        Md5Digest md5;
        const bool digestsEqual = md5.DigestFile(a) == md5.DigestFile(b);
        EXPECT_EQ(SameFileDigest(a, b), digestsEqual) << c.what;
        EXPECT_EQ(SameFileDigest(b, a), digestsEqual) << c.what;
    }
}

}  // namespace
}  // namespace quillbox::server
