#include "common/crypto/Md5Digest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace quillbox {
namespace {

struct Vector {
    const char* text;
    const char* md5;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string HexOf(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
    }
    return hex;
}

TEST(Md5DigestTest, Rfc1321SuiteWithOneReusedObject) {
    Md5Digest md5;
    // Twice round, so a state left over from an earlier digest would show.
    for (int round = 0; round < 2; ++round) {
        for (const Vector& v : kRfc1321) {
            SCOPED_TRACE(v.text);
            EXPECT_EQ(md5.DigestText(v.text), v.md5);
            EXPECT_EQ(md5.LastHex(), v.md5);
            EXPECT_EQ(HexOf(md5.LastDigest()), v.md5);
        }
    }
}

TEST(Md5DigestTest, TextBecomesLowBytesAndEndsAtTheFirstZeroByte) {
    Md5Digest md5;
    const std::string abc = md5.DigestText("abc");
    EXPECT_EQ(md5.DigestText(std::string("abc\0def", 7)), abc);
    EXPECT_EQ(md5.DigestText("abc\xC4\x80"
                             "def"),
              abc);                                                  // U+0100: its low byte is zero
    EXPECT_NE(md5.DigestBytes(std::string("abc\0def", 7)), abc);     // raw bytes keep the zero
    EXPECT_EQ(md5.DigestText("\xC3\xA4"), md5.DigestBytes("\xE4"));  // ä is the Latin-1 byte
    EXPECT_EQ(md5.DigestText("\xC5\x81"), md5.DigestText("A"));      // U+0141 keeps 0x41
}

TEST(Md5DigestTest, LongTextsAreDigestedWhole) {
    Md5Digest md5;
    std::string text(300, 'x');
    text[299] = 'y';
    EXPECT_EQ(md5.DigestText(text), md5.DigestBytes(text));
    EXPECT_NE(md5.DigestText(text), md5.DigestText(text.substr(0, 255)));
}

class Md5DigestFileTest : public testing::Test {
  protected:
    test::TempDir dir_;
    Md5Digest md5_;
};

TEST_F(Md5DigestFileTest, LineBreaksDoNotCount) {
    std::string crlf = dir_.Write("crlf.txt", "first line\r\nsecond \xE4\r\nthird\r\n");
    std::string lf = dir_.Write("lf.txt", "first line\nsecond \xE4\nthird\n");
    std::string digest = md5_.DigestFile(crlf);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest, md5_.DigestFile(lf));
    EXPECT_EQ(digest, md5_.DigestBytes("first linesecond \xE4third"));
}

TEST_F(Md5DigestFileTest, LinesAreDigestedWholeWithTheirZeroBytes) {
    std::string longLine(2000, 'q');
    std::string content = longLine + "\r\n" + std::string("a\0b", 3) + "\r\n";
    EXPECT_EQ(md5_.DigestFile(dir_.Write("long.txt", content)),
              md5_.DigestBytes(longLine + std::string("a\0b", 3)));
}

// The lines are exactly what TextFile::ReadLine gives: a lone LF ends the reading, an empty
// CR LF line is an empty line, a single last character without a break is not a line.
TEST_F(Md5DigestFileTest, LinesAreThoseOfReadLine) {
    EXPECT_EQ(md5_.DigestFile(dir_.Write("lf-gap.txt", "one\n\ntwo\n")), md5_.DigestBytes("one"));
    EXPECT_EQ(md5_.DigestFile(dir_.Write("crlf-gap.txt", "one\r\n\r\ntwo\r\n")),
              md5_.DigestBytes("onetwo"));
    EXPECT_EQ(md5_.DigestFile(dir_.Write("tail.txt", "one\nX")), md5_.DigestBytes("one"));
    EXPECT_EQ(md5_.DigestFile(dir_.Write("tail2.txt", "one\nXY")), md5_.DigestBytes("oneXY"));
    EXPECT_EQ(md5_.DigestFile(dir_.Write("empty.txt", "")), md5_.DigestBytes(""));
}

TEST_F(Md5DigestFileTest, MissingFileGivesEmptyText) {
    md5_.DigestText("abc");
    EXPECT_EQ(md5_.DigestFile(dir_ / "missing.txt"), "");
    EXPECT_EQ(md5_.LastHex(), "");
    EXPECT_EQ(md5_.DigestFile(dir_ / "no/such/folder/x.txt"), "");
    // The object stays usable.
    EXPECT_EQ(md5_.DigestText("a"), "0cc175b9c0f1b6a831c399e269772661");
}

}  // namespace
}  // namespace quillbox
