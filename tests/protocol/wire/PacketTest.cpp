#include "protocol/wire/Packet.h"

#include <gtest/gtest.h>

#include <set>

namespace quillbox::protocol {
namespace {

const Key kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(PacketTest, FixedPacketsByteForByte) {
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"Ping request",
         BuildEchoRequest(Command::Ping),
         {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03}},
        {"Ping answer",
         BuildStatusAnswer(Command::Ping, Status::Echo),
         {0xCC, 0x33, 0x01, 0x02, 0xCC, 0x33, 0x03}},
        {"Logout request",
         BuildEchoRequest(Command::Logout),
         {0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10}},
        {"Logout answer",
         BuildStatusAnswer(Command::Logout, Status::Echo),
         {0xCC, 0x33, 0x12, 0x02, 0xCC, 0x33, 0x10}},
        {"PrepareXMLFile", BuildRequest(Command::PrepareXMLFile), {0xAA, 0x55, 0x20, 0x00, 0xDF}},
        {"ScanResultChanged",
         BuildRequest(Command::ScanResultChanged),
         {0xAA, 0x55, 0x21, 0x00, 0xDE}},
        {"PrepareServerLogs",
         BuildRequest(Command::PrepareServerLogs),
         {0xAA, 0x55, 0x24, 0x00, 0xDB}},
        {"FileReadyForTX", BuildRequest(Command::FileReadyForTX), {0xAA, 0x55, 0x30, 0x00, 0xCF}},
        {"FileTX", BuildRequest(Command::FileTX), {0xAA, 0x55, 0x31, 0x00, 0xCE}},
        {"end of upload", BuildEndOfUploadRequest(), {0xAA, 0x55, 0x33, 0x00, 0xCC}},
        {"end of upload from no bytes",
         BuildBlockRequest({}, kKey),
         {0xAA, 0x55, 0x33, 0x00, 0xCC}},
        {"FileTX end of file", BuildFileTxEndAnswer(), {0xCC, 0x33, 0x31, 0x00, 0xCE}},
        {"FileReadyForTX yes",
         BuildStatusAnswer(Command::FileReadyForTX, Status::Yes),
         {0xCC, 0x33, 0x30, 0x01, 0xAA, 0x64}},
        {"FileReadyForTX no",
         BuildStatusAnswer(Command::FileReadyForTX, Status::No),
         {0xCC, 0x33, 0x30, 0x01, 0xCC, 0x02}},
        {"ScanResultChanged yes",
         BuildStatusAnswer(Command::ScanResultChanged, Status::Yes),
         {0xCC, 0x33, 0x21, 0x01, 0xAA, 0x75}},
        {"ScanResultChanged no",
         BuildStatusAnswer(Command::ScanResultChanged, Status::No),
         {0xCC, 0x33, 0x21, 0x01, 0xCC, 0x13}},
        {"remote password done",
         BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Done),
         {0xCC, 0x33, 0x40, 0x02, 0x55, 0x33, 0xDB}},
        {"remote password refused",
         BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Refused),
         {0xCC, 0x33, 0x40, 0x02, 0xAA, 0xAA, 0xBD}},
        {"user password done",
         BuildStatusAnswer(Command::ChangeUserPassword, Status::Done),
         {0xCC, 0x33, 0x41, 0x02, 0x55, 0x33, 0xDA}},
        {"user password refused",
         BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused),
         {0xCC, 0x33, 0x41, 0x02, 0xAA, 0xAA, 0xBC}},
        {"Login done",
         BuildStatusAnswer(Command::Login, Status::Done),
         {0xCC, 0x33, 0x11, 0x02, 0x55, 0x33, 0x8A}},
        {"LoginServerRemote done",
         BuildStatusAnswer(Command::LoginServerRemote, Status::Done),
         {0xCC, 0x33, 0x13, 0x02, 0x55, 0x33, 0x88}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.built, c.expected) << c.name;
    }
}

TEST(PacketTest, CommandTable) {
    const std::set<int> known = {0x01, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23,
                                 0x24, 0x30, 0x31, 0x32, 0x33, 0x34, 0x40, 0x41};
    for (int id = 0; id < 256; ++id) {
        EXPECT_EQ(IsKnownCommand(static_cast<std::uint8_t>(id)), known.count(id) == 1) << id;
    }
    EXPECT_EQ(CommandName(0x20), "PrepareXMLFile");
    EXPECT_EQ(CommandName(0x33), "TXFileClient2Server");
    EXPECT_EQ(CommandName(0x02), "unknown");
}

TEST(PacketTest, RequestChecksOnTheServerSide) {
    const Bytes ping = BuildEchoRequest(Command::Ping);
    EXPECT_TRUE(IsIntact(ping, Kind::Request));
    EXPECT_FALSE(IsIntact(ping, Kind::Answer));  // a peer never takes its own kind

    for (int bit = 0; bit < 8; ++bit) {
        Bytes bad = ping;
        bad.back() ^= static_cast<std::uint8_t>(1 << bit);
        EXPECT_FALSE(IsIntact(bad, Kind::Request)) << bit;
    }
    // The answer marker at the start of a request is corrupt, whatever the check byte says.
    EXPECT_FALSE(IsIntact(BuildStatusAnswer(Command::Ping, Status::Echo), Kind::Request));
    Bytes firstByte = ping;
    firstByte[0] = 0xAB;
    firstByte.back() = CheckByte(std::span(firstByte.data(), firstByte.size() - 1));
    EXPECT_FALSE(IsIntact(firstByte, Kind::Request));
    // A length pointing beyond the bytes is not intact (and nothing beyond them is read).
    Bytes cut = {0xAA, 0x55, 0x22, 0x20, 0x00};
    EXPECT_FALSE(IsIntact(cut, Kind::Request));
    EXPECT_TRUE(PayloadOf(cut).empty());
    EXPECT_FALSE(IsIntact(Bytes{0xAA, 0x55, 0x01}, Kind::Request));
    // Bytes after the check byte (a data block, a next packet) do not matter.
    Bytes withTail = ping;
    withTail.insert(withTail.end(), {1, 2, 3});
    EXPECT_TRUE(IsIntact(withTail, Kind::Request));
}

TEST(PacketTest, AnswerChecksOnThePeerSide) {
    const Bytes done = BuildStatusAnswer(Command::Login, Status::Done);
    EXPECT_EQ(CheckAnswer(done, 0x11), AnswerCheck::Ok);
    EXPECT_TRUE(HasStatus(done, Status::Done));
    EXPECT_FALSE(HasStatus(done, Status::Echo));
    // Right check byte, other command: rejected as a wrong id.
    EXPECT_EQ(CheckAnswer(done, 0x13), AnswerCheck::WrongCommand);
    Bytes bad = done;
    bad.back() ^= 0x80;
    EXPECT_EQ(CheckAnswer(bad, 0x11), AnswerCheck::Corrupt);
    EXPECT_EQ(CheckAnswer(BuildEchoRequest(Command::Ping), 0x01), AnswerCheck::Corrupt);
    EXPECT_EQ(CheckAnswer(Bytes{0xCC, 0x33, 0x11}, 0x11), AnswerCheck::Corrupt);
}

TEST(PacketTest, SizeNeededFromAPrefix) {
    EXPECT_EQ(RequestSizeNeeded(Bytes{}), 0u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x01}), 0u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x01, 0x02}), 7u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x20, 0x00}), 5u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x22, 0xFF}), 260u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x33, 0x05}), 1290u);
    EXPECT_EQ(RequestSizeNeeded(Bytes{0xAA, 0x55, 0x33, 0x00}), 5u);
    EXPECT_EQ(AnswerSizeNeeded(Bytes{0xCC, 0x33, 0x31, 0x02}), 1287u);
    EXPECT_EQ(AnswerSizeNeeded(Bytes{0xCC, 0x33, 0x31, 0x00}), 5u);
    EXPECT_EQ(AnswerSizeNeeded(Bytes{0xCC, 0x33, 0x11, 0x02}), 7u);

    EXPECT_TRUE(HasMarker(Bytes{}, Kind::Request));
    EXPECT_TRUE(HasMarker(Bytes{0xAA}, Kind::Request));
    EXPECT_FALSE(HasMarker(Bytes{0xAB}, Kind::Request));
    EXPECT_FALSE(HasMarker(Bytes{0xAA, 0x33}, Kind::Request));
    EXPECT_TRUE(HasMarker(Bytes{0xCC, 0x33, 0x00}, Kind::Answer));
}

TEST(PacketTest, EncryptionPadsWithZerosToWholeBlocks) {
    for (auto [plain, cipher] :
         {std::pair{0u, 0u}, {1u, 16u}, {16u, 16u}, {17u, 32u}, {240u, 240u}}) {
        Bytes p(plain, 0x41);
        Bytes c = EncryptPayload(p, kKey);
        EXPECT_EQ(c.size(), cipher) << plain;
        Bytes back = DecryptPayload(c, kKey);
        ASSERT_EQ(back.size(), cipher);
        EXPECT_TRUE(std::equal(p.begin(), p.end(), back.begin()));
        EXPECT_TRUE(std::all_of(back.begin() + plain, back.end(), [](auto b) { return b == 0; }));
    }
    // A trailing partial block is not decrypted: no byte beyond what arrived.
    EXPECT_EQ(DecryptPayload(Bytes(20, 1), kKey).size(), 16u);

    auto request = BuildEncryptedRequest(Command::PrepareReceiveFile, Bytes(17, 1), kKey);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->size(), 5u + 32u);
    EXPECT_EQ((*request)[3], 32);
    EXPECT_TRUE(IsIntact(*request, Kind::Request));
    EXPECT_FALSE(BuildEncryptedRequest(Command::Login, Bytes(241, 1), kKey));
    EXPECT_TRUE(BuildEncryptedRequest(Command::Login, Bytes(240, 1), kKey));
}

TEST(PacketTest, SessionKeyExchangeRoundTrip) {
    const Key boot = BootstrapKey("secret");
    for (std::uint8_t b : boot) {  // hex digits as ASCII
        EXPECT_TRUE((b >= '0' && b <= '9') || (b >= 'a' && b <= 'f'));
    }
    EXPECT_NE(BootstrapKey("secret"), BootstrapKey("Secret"));
    EXPECT_EQ(BootstrapKey(""), BootstrapKey(""));

    const Key peerRandom = RandomKey();
    Bytes request = BuildGetSessionKeyRequest(peerRandom, boot);
    ASSERT_EQ(request.size(), 21u);
    EXPECT_EQ(request[3], 16);
    Key cipher{};
    std::copy_n(request.begin() + 4, 16, cipher.begin());
    EXPECT_EQ(DecryptKey(cipher, boot), peerRandom);

    const Key session = RandomKey();
    Bytes answer = BuildGetSessionKeyAnswer(session, peerRandom);
    ASSERT_EQ(answer.size(), 21u);
    EXPECT_EQ(CheckAnswer(answer, 0x10), AnswerCheck::Ok);
    std::copy_n(answer.begin() + 4, 16, cipher.begin());
    EXPECT_EQ(DecryptKey(cipher, peerRandom), session);
}

TEST(PacketTest, RandomBytesStayBelow255) {
    std::set<Key> seen;
    for (int i = 0; i < 200; ++i) {
        Key k = RandomKey();
        for (std::uint8_t b : k) {
            ASSERT_LT(b, 255);
        }
        seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(PacketTest, UploadBlockLayout) {
    Bytes five = {1, 2, 3, 4, 5};
    Bytes r = BuildBlockRequest(five, kKey);
    ASSERT_EQ(r.size(), 1290u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 9),
              (Bytes{0xAA, 0x55, 0x33, 0x05, 0x00, 0x10, 0x00, 0x05, 0xCC}));
    EXPECT_EQ(r[9], CheckByte(std::span(r.data(), 9)));
    EXPECT_EQ(RequestSizeNeeded(r), 1290u);
    auto parsed = ParseBlockRequest(r, kKey);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, five);

    Bytes full(1280);
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<std::uint8_t>(i * 7);
    }
    r = BuildBlockRequest(full, kKey);
    auto header = ParseBlockHeader(r);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->cipherLength, 1280);
    EXPECT_EQ(header->byteCount, 1280);
    EXPECT_EQ(ParseBlockRequest(r, kKey), full);
    EXPECT_TRUE(BuildBlockRequest(Bytes(1281), kKey).empty());
}

TEST(PacketTest, UploadBlockParserRefusesBadHeaders) {
    auto withHeader = [](std::uint16_t c, std::uint16_t b, std::uint8_t marker) {
        Bytes r = BuildBlockRequest(Bytes(16, 9), kKey);
        r[4] = static_cast<std::uint8_t>(c >> 8);
        r[5] = static_cast<std::uint8_t>(c);
        r[6] = static_cast<std::uint8_t>(b >> 8);
        r[7] = static_cast<std::uint8_t>(b);
        r[8] = marker;
        r[9] = CheckByte(std::span(r.data(), 9));
        return r;
    };
    EXPECT_TRUE(ParseBlockRequest(withHeader(16, 16, 0xCC), kKey));
    EXPECT_FALSE(ParseBlockRequest(withHeader(1296, 16, 0xCC), kKey));  // C beyond the block
    EXPECT_FALSE(ParseBlockRequest(withHeader(16, 17, 0xCC), kKey));    // B beyond C
    EXPECT_FALSE(ParseBlockRequest(withHeader(16, 16, 0x00), kKey));    // no block marker
    Bytes shortBlock = withHeader(16, 16, 0xCC);
    shortBlock.resize(1000);
    EXPECT_FALSE(ParseBlockRequest(shortBlock, kKey));
    auto odd = ParseBlockRequest(withHeader(5, 5, 0xCC), kKey);  // C not a multiple of 16
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->size(), 5u);
}

TEST(PacketTest, DownloadBlockLayout) {
    Bytes one = {0x42};
    Bytes a = BuildFileTxAnswer(one, kKey);
    ASSERT_EQ(a.size(), 1287u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 6), (Bytes{0xCC, 0x33, 0x31, 0x02, 0x00, 0x01}));
    EXPECT_EQ(CheckAnswer(a, 0x31), AnswerCheck::Ok);
    EXPECT_EQ(AnswerSizeNeeded(a), 1287u);
    EXPECT_EQ(FileTxByteCount(a), 1);
    auto data = DecryptDataBlock(std::span(a).subspan(7), 1, kKey);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, one);
    EXPECT_FALSE(DecryptDataBlock(std::span(a).subspan(8), 1, kKey));
    EXPECT_FALSE(DecryptDataBlock(std::span(a).subspan(7), 1281, kKey));
    EXPECT_EQ(FileTxByteCount(BuildFileTxAnswer(Bytes(1280), kKey)), 1280);
    EXPECT_TRUE(BuildFileTxAnswer({}, kKey).empty());
}

}  // namespace
}  // namespace quillbox::protocol
