#include <gtest/gtest.h>

#include "protocol/own/Frame.h"
#include "protocol/own/Payload.h"

namespace quillbox::protocol::own {
namespace {

TEST(FrameCodecTest, HeaderIsBigEndianAndRoundTrips) {
    FrameHeader header;
    header.type = FrameType::Data;
    header.flags = flags::kEnd;
    header.requestId = 0x01020304;
    header.length = kMaxPayload;
    const auto bytes = EncodeHeader(header);
    const std::array<std::uint8_t, kHeaderSize> expected = {0x20, 0x01, 0,    0,    1,    2,
                                                            3,    4,    0x00, 0x10, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    const DecodedHeader decoded = DecodeHeader(bytes);
    EXPECT_EQ(decoded.problem, HeaderProblem::None);
    EXPECT_EQ(decoded.header.type, FrameType::Data);
    EXPECT_TRUE(decoded.header.End());
    EXPECT_FALSE(decoded.header.Abort());
    EXPECT_EQ(decoded.header.requestId, 0x01020304u);
    EXPECT_EQ(decoded.header.length, kMaxPayload);
}

TEST(FrameCodecTest, MalformedHeadersAreNamed) {
    struct Case {
        std::array<std::uint8_t, kHeaderSize> bytes;
        HeaderProblem problem;
    };
    const Case cases[] = {
        {{0x06, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, HeaderProblem::UnknownType},
        {{0x00, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, HeaderProblem::UnknownType},
        {{0x04, 0x04, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, HeaderProblem::UnknownFlags},
        {{0x04, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, HeaderProblem::ReservedNotZero},
        {{0x20, 0, 0, 0, 0, 0, 0, 1, 0x00, 0x10, 0x00, 0x01}, HeaderProblem::TooLong},
        {{0x20, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, HeaderProblem::TooLong},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeHeader(c.bytes).problem, c.problem) << static_cast<int>(c.bytes[0]);
    }
}

TEST(FrameCodecTest, PayloadFieldsRoundTrip) {
    PayloadWriter writer;
    writer.U8(7)
        .U16(0xBEEF)
        .U32(0xDEADBEEF)
        .U64(0x0102030405060708ull)
        .Str("RootFolder\\a")
        .Str("");
    PayloadReader reader(writer.Data());
    EXPECT_EQ(reader.U8(), 7);
    EXPECT_EQ(reader.U16(), 0xBEEF);
    EXPECT_EQ(reader.U32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.U64(), 0x0102030405060708ull);
    EXPECT_EQ(reader.Str(), "RootFolder\\a");
    EXPECT_EQ(reader.Str(), "");
    EXPECT_TRUE(reader.Complete());
}

TEST(FrameCodecTest, ShortPayloadsFailWithoutReadingPastTheEnd) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    const Case cases[] = {
        {{}, "empty"},
        {{0x00}, "half a length"},
        {{0x00, 0x05, 'a', 'b'}, "string longer than the payload"},
        {{0xFF, 0xFF}, "maximal length, no bytes"},
    };
    for (const Case& c : cases) {
        PayloadReader reader(c.bytes);
        EXPECT_EQ(reader.Str(), "") << c.what;
        EXPECT_FALSE(reader.Ok()) << c.what;
        EXPECT_EQ(reader.U64(), 0u) << c.what;  // stays failed
    }
    const std::vector<std::uint8_t> seven(7, 1);
    PayloadReader reader(seven);
    reader.U64();
    EXPECT_FALSE(reader.Ok());
}

TEST(FrameCodecTest, LeftoverBytesMakeARequestIncomplete) {
    const std::vector<std::uint8_t> bytes = {0x00, 0x01, 'x', 0xAA};
    PayloadReader reader(bytes);
    EXPECT_EQ(reader.Str(), "x");
    EXPECT_TRUE(reader.Ok());
    EXPECT_FALSE(reader.Complete());
}

TEST(FrameCodecTest, OverlongStringIsCutAtItsLengthField) {
    PayloadWriter writer;
    writer.Str(std::string(70000, 'n'));
    PayloadReader reader(writer.Data());
    EXPECT_EQ(reader.Str().size(), 0xFFFFu);
    EXPECT_TRUE(reader.Complete());
}

}  // namespace
}  // namespace quillbox::protocol::own
