#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "protocol/own/Content.h"

namespace quillbox::protocol::own {
namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

std::vector<std::uint8_t> Text(std::size_t n) {
    std::vector<std::uint8_t> out;
    const std::string line = "a line of a text file that repeats itself now and then\n";
    while (out.size() < n) {
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(n);
    return out;
}

struct Encoded {
    std::vector<std::uint8_t> bytes;
    Sha256Digest digest{};
};

// The content fed in pieces of the given size, as a sender reading a file would.
Encoded Encode(Encoding encoding, const std::vector<std::uint8_t>& content,
               std::size_t piece = 70000) {
    Encoded e;
    ContentEncoder encoder(encoding, nullptr, content.size());
    const ByteSink sink = [&](std::span<const std::uint8_t> b) {
        e.bytes.insert(e.bytes.end(), b.begin(), b.end());
        return true;
    };
    for (std::size_t at = 0; at < content.size(); at += piece) {
        EXPECT_TRUE(encoder.Add(
            std::span(content).subspan(at, std::min(piece, content.size() - at)), sink));
    }
    EXPECT_TRUE(encoder.Finish(sink, e.digest));
    return e;
}

ContentDecoder::Outcome Decode(Encoding encoding, std::uint64_t size, const Encoded& e,
                               std::vector<std::uint8_t>& out, std::size_t piece = 50000) {
    ContentDecoder decoder(encoding, size);
    const ByteSink sink = [&](std::span<const std::uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    };
    for (std::size_t at = 0; at < e.bytes.size(); at += piece) {
        if (!decoder.Add(std::span(e.bytes).subspan(at, std::min(piece, e.bytes.size() - at)),
                         sink)) {
            break;
        }
    }
    return decoder.Finish(e.digest);
}

TEST(ContentTest, Sha256OfKnownInput) {
    Sha256 hash;
    const std::string abc = "abc";
    hash.Add({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
    const Sha256Digest d = hash.Finish();
    EXPECT_EQ(d[0], 0xba);
    EXPECT_EQ(d[1], 0x78);
    EXPECT_EQ(d[31], 0xad);
}

TEST(ContentTest, EncodingPaysOnlyForCompressibleFilesOfSomeSize) {
    EXPECT_EQ(ChooseEncoding(Text(300 * 1024), 300 * 1024), Encoding::Zstd);
    EXPECT_EQ(ChooseEncoding(RandomBytes(300 * 1024), 300 * 1024), Encoding::Raw);
    EXPECT_EQ(ChooseEncoding(Text(511), 511), Encoding::Raw);
    EXPECT_EQ(ChooseEncoding({}, 4096), Encoding::Raw);
}

TEST(ContentTest, RoundTripsBothEncodings) {
    for (const Encoding encoding : {Encoding::Raw, Encoding::Zstd}) {
        // The large ones are hashed on a thread of their own, on both sides.
        const struct {
            std::vector<std::uint8_t> content;
            bool text;
        } cases[] = {{Text(3 * 1024 * 1024 + 17), true},
                     {RandomBytes(600 * 1024), false},
                     {{}, false},
                     {RandomBytes(kHashBesideFrom + 5), false},
                     {Text(kHashBesideFrom * 2 + 3), true}};
        for (const auto& [content, text] : cases) {
            const Encoded e = Encode(encoding, content);
            if (encoding == Encoding::Zstd && text) {
                EXPECT_LT(e.bytes.size(), content.size() / 4);
            }
            std::vector<std::uint8_t> out;
            EXPECT_EQ(Decode(encoding, content.size(), e, out), ContentDecoder::Outcome::Ok);
            EXPECT_EQ(out, content);
        }
    }
}

TEST(ContentTest, ReceiverRefusesWrongHashSizeAndBrokenFrames) {
    const auto content = Text(200 * 1024);
    std::vector<std::uint8_t> out;

    Encoded tampered = Encode(Encoding::Raw, content);
    tampered.bytes[1000] ^= 1;
    EXPECT_EQ(Decode(Encoding::Raw, content.size(), tampered, out),
              ContentDecoder::Outcome::HashMismatch);
    const auto large = RandomBytes(kHashBesideFrom + 100, 3);
    Encoded tamperedLate = Encode(Encoding::Raw, large);
    tamperedLate.bytes[large.size() - 10] ^= 1;
    out.clear();
    EXPECT_EQ(Decode(Encoding::Raw, large.size(), tamperedLate, out),
              ContentDecoder::Outcome::HashMismatch);

    const Encoded raw = Encode(Encoding::Raw, content);
    out.clear();
    EXPECT_EQ(Decode(Encoding::Raw, content.size() + 1, raw, out),
              ContentDecoder::Outcome::SizeMismatch);
    out.clear();
    // More than announced stops at once: a small announcement cannot make the receiver write more.
    EXPECT_EQ(Decode(Encoding::Raw, 100, raw, out), ContentDecoder::Outcome::SizeMismatch);
    EXPECT_LE(out.size(), 100u);

    Encoded zstd = Encode(Encoding::Zstd, content);
    out.clear();
    EXPECT_EQ(Decode(Encoding::Zstd, 1000, zstd, out), ContentDecoder::Outcome::SizeMismatch);
    EXPECT_LE(out.size(), 1000u);

    Encoded truncated = zstd;
    truncated.bytes.resize(truncated.bytes.size() - 3);
    out.clear();
    EXPECT_EQ(Decode(Encoding::Zstd, content.size(), truncated, out),
              ContentDecoder::Outcome::Corrupt);

    Encoded twoFrames = zstd;
    twoFrames.bytes.insert(twoFrames.bytes.end(), zstd.bytes.begin(), zstd.bytes.end());
    out.clear();
    EXPECT_EQ(Decode(Encoding::Zstd, 2 * content.size(), twoFrames, out),
              ContentDecoder::Outcome::Corrupt);

    const std::vector<std::uint8_t> garbage = RandomBytes(4096, 9);
    out.clear();
    EXPECT_EQ(Decode(Encoding::Zstd, content.size(), Encoded{garbage, zstd.digest}, out),
              ContentDecoder::Outcome::Corrupt);
}

TEST(ContentTest, SinkFailureStopsTheStream) {
    for (const std::size_t size : {std::size_t{10000}, std::size_t{kHashBesideFrom}}) {
        const auto content = RandomBytes(size);
        const Encoded e = Encode(Encoding::Raw, content);
        ContentDecoder decoder(Encoding::Raw, content.size());
        EXPECT_FALSE(decoder.Add(e.bytes, [](std::span<const std::uint8_t>) { return false; }));
        EXPECT_EQ(decoder.Finish(e.digest), ContentDecoder::Outcome::SinkFailed);

        ContentEncoder encoder(Encoding::Raw, nullptr, content.size());
        EXPECT_FALSE(encoder.Add(content, [](std::span<const std::uint8_t>) { return false; }));
    }
}

TEST(ContentTest, EndPayloadSplitsOffTheDigest) {
    std::vector<std::uint8_t> payload(40, 1);
    std::span<const std::uint8_t> content, digest;
    ASSERT_TRUE(SplitEndPayload(payload, content, digest));
    EXPECT_EQ(content.size(), 8u);
    EXPECT_EQ(digest.size(), kSha256Size);
    EXPECT_FALSE(SplitEndPayload(std::span(payload).first(31), content, digest));
}

}  // namespace
}  // namespace quillbox::protocol::own
