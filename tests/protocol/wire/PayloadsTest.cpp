#include "protocol/wire/Payloads.h"

#include <gtest/gtest.h>

namespace quillbox::protocol {
namespace {

const Key kKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Through the cipher and back, padding included, as the server sees it.
Bytes OverTheWire(const Bytes& plain) {
    return DecryptPayload(EncryptPayload(plain, kKey), kKey);
}

TEST(PayloadsTest, LoginLayoutAndRoundTrip) {
    auto plain = BuildLogin({"bob", "pw", "Proj", "PC1"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain,
              (Bytes{3, 2, 4, 3, 'b', 'o', 'b', 'p', 'w', 'P', 'r', 'o', 'j', 'P', 'C', '1'}));
    auto parsed = ParseLogin(OverTheWire(*plain));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user, "bob");
    EXPECT_EQ(parsed->password, "pw");
    EXPECT_EQ(parsed->project, "Proj");
    EXPECT_EQ(parsed->clientName, "PC1");
}

TEST(PayloadsTest, EveryPlaintextRoundTrips) {
    auto rl = ParseRemoteLogin(OverTheWire(*BuildRemoteLogin({"admin"})));
    ASSERT_TRUE(rl);
    EXPECT_EQ(rl->password, "admin");

    auto ff = ParseFolderFile(OverTheWire(*BuildFolderFile({"Docs\\Sub", "a.txt"})));
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->folder, "Docs\\Sub");
    EXPECT_EQ(ff->file, "a.txt");

    auto cf = ParseConfigFileName(OverTheWire(*BuildConfigFileName({"QuillboxServer.xml"})));
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->name, "QuillboxServer.xml");

    auto rp = ParseRemotePasswordChange(OverTheWire(*BuildRemotePasswordChange({"old", "new"})));
    ASSERT_TRUE(rp);
    EXPECT_EQ(rp->oldPassword, "old");
    EXPECT_EQ(rp->newPassword, "new");

    auto up = ParseUserPasswordChange(
        OverTheWire(*BuildUserPasswordChange({"o", "nn", "user", "project"})));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->oldPassword, "o");
    EXPECT_EQ(up->newPassword, "nn");
    EXPECT_EQ(up->user, "user");
    EXPECT_EQ(up->project, "project");
    EXPECT_EQ(
        *BuildUserPasswordChange({"o", "nn", "user", "project"}),
        (Bytes{1, 2, 4, 7, 'o', 'n', 'n', 'u', 's', 'e', 'r', 'p', 'r', 'o', 'j', 'e', 'c', 't'}));
}

TEST(PayloadsTest, TransmitFileNumbersAreLittleEndian) {
    TransmitFilePayload p{"RootFolder", "f.bin", 0x01D9A1B2C3D4E5F6ULL, 1280};
    auto plain = BuildTransmitFile(p);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), 2u + 16u + 10u + 5u);
    EXPECT_EQ((*plain)[0], 10);
    EXPECT_EQ((*plain)[1], 5);
    EXPECT_EQ(Bytes(plain->begin() + 2, plain->begin() + 10),
              (Bytes{0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1, 0xD9, 0x01}));
    EXPECT_EQ(Bytes(plain->begin() + 10, plain->begin() + 18),
              (Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    auto parsed = ParseTransmitFile(OverTheWire(*plain));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->folder, "RootFolder");
    EXPECT_EQ(parsed->file, "f.bin");
    EXPECT_EQ(parsed->lastWriteTime, p.lastWriteTime);
    EXPECT_EQ(parsed->size, 1280u);
}

TEST(PayloadsTest, LengthsBeyondTheBytesAreMalformed) {
    EXPECT_TRUE(ParseLogin(Bytes{}).IsMalformed());
    EXPECT_TRUE(ParseLogin(Bytes{1, 1, 1}).IsMalformed());
    EXPECT_TRUE(ParseLogin(Bytes{1, 1, 1, 1, 'a', 'b', 'c'}).IsMalformed());
    EXPECT_FALSE(ParseLogin(Bytes{1, 1, 1, 1, 'a', 'b', 'c', 'd'}).IsMalformed());
    // A length that points past the end of a decrypted block, as garbage from a wrong key does.
    EXPECT_TRUE(
        ParseLogin(Bytes{200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).IsMalformed());
    EXPECT_TRUE(ParseRemoteLogin(Bytes{}).IsMalformed());
    EXPECT_TRUE(ParseRemoteLogin(Bytes{2, 'a'}).IsMalformed());
    EXPECT_TRUE(ParseFolderFile(Bytes{1}).IsMalformed());
    EXPECT_TRUE(ParseFolderFile(Bytes{1, 2, 'a', 'b'}).IsMalformed());
    EXPECT_TRUE(ParseTransmitFile(Bytes(17, 0)).IsMalformed());  // time and size cut short
    Bytes transmit(18, 0);
    transmit[0] = 1;
    EXPECT_TRUE(ParseTransmitFile(transmit).IsMalformed());
    transmit.push_back('x');
    EXPECT_FALSE(ParseTransmitFile(transmit).IsMalformed());
    EXPECT_TRUE(ParseConfigFileName(Bytes{5, 'a'}).IsMalformed());
    EXPECT_TRUE(ParseRemotePasswordChange(Bytes{0, 3, 'a'}).IsMalformed());
    EXPECT_TRUE(ParseUserPasswordChange(Bytes{0, 0, 0, 1}).IsMalformed());
    // Zero lengths are well-formed; the server decides what empty strings mean.
    auto empty = ParseFolderFile(Bytes(16, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->folder, "");
    EXPECT_EQ(empty->file, "");
}

TEST(PayloadsTest, StringsTravelAsOneBytePerCharacter) {
    auto plain = BuildFolderFile({"RootFolder", "caf\xC3\xA9.txt"});  // U+00E9
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)[1], 8);
    EXPECT_EQ((*plain)[2 + 10 + 3], 0xE9);
    auto parsed = ParseFolderFile(*plain);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->file, "caf\xC3\xA9.txt");

    // U+0141 keeps only its low byte (0x41) and arrives as another character.
    auto lost = ParseFolderFile(*BuildFolderFile({"RootFolder", "\xC5\x81"}));
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->file, "A");
}

TEST(PayloadsTest, BuildersRefuseStringsLongerThanALengthByte) {
    std::string s255(255, 'x');
    std::string s256(256, 'x');
    EXPECT_TRUE(BuildRemoteLogin({s255}));
    EXPECT_FALSE(BuildRemoteLogin({s256}));
    EXPECT_FALSE(BuildLogin({"u", "p", s256, "c"}));
    EXPECT_FALSE(BuildFolderFile({s256, "f"}));
    // A two-byte UTF-8 character is one byte on the wire.
    std::string latin;
    for (int i = 0; i < 255; ++i) {
        latin += "\xC3\xA9";
    }
    EXPECT_TRUE(BuildConfigFileName({latin}));
}

}  // namespace
}  // namespace quillbox::protocol
