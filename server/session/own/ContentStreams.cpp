#include "server/session/own/ContentStreams.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/StopPoint.h"
#include "protocol/BackgroundDecode.h"
#include "protocol/own/Payload.h"

namespace quillbox::server {

namespace own = protocol::own;

namespace {

constexpr int kNextFrameTimeoutMs = 60'000;

// Fills out as far as the reader goes; less than out.size() only at the content's end.
std::size_t ReadFull(const ContentReader& read, std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = read(out + got, count - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

constexpr std::size_t kBesideFrame = 512 * 1024;

}  // namespace

SendOutcome SendContent(own::FrameChannel& frames, std::uint32_t requestId, std::uint64_t size,
                        std::uint64_t time, const ContentReader& read, const StreamHooks& hooks,
                        own::ZstdContexts* zstd) {
    // Sized to the file: a small file's answer should not cost a MiB of fresh memory. A large
    // file's pieces alternate between two buffers, as its hash runs one piece behind.
    const auto pieceSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, own::kMaxPayload));
    std::vector<std::uint8_t> inputs[2] = {
        std::vector<std::uint8_t>(pieceSize),
        std::vector<std::uint8_t>(size >= own::kHashBesideFrom ? pieceSize : 0)};
    std::size_t first = ReadFull(read, inputs[0].data(), pieceSize);
    const own::Encoding encoding = own::ChooseEncoding({inputs[0].data(), first}, size, zstd);
    own::PayloadWriter head;
    head.U64(size).U64(time).U8(static_cast<std::uint8_t>(encoding));
    if (!frames.Send(own::FrameType::File, 0, requestId, head.Data())) {
        return SendOutcome::Broken;
    }
    own::ContentEncoder encoder(encoding, zstd, size);
    std::vector<std::uint8_t> out;
    out.reserve(encoding == own::Encoding::Raw ? own::kSha256Size : own::kMaxPayload);
    bool broken = false;
    auto sendData = [&](std::span<const std::uint8_t> payload) {
        if (!broken && !frames.Send(own::FrameType::Data, 0, requestId, payload)) {
            broken = true;
        }
        if (hooks.activity) {
            hooks.activity();
        }
        return !broken;
    };
    // Compressed output is gathered into frames of up to the largest payload.
    const own::ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
        if (encoding == own::Encoding::Raw) {
            return sendData(bytes);
        }
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), own::kMaxPayload - out.size());
            out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            if (out.size() == own::kMaxPayload) {
                if (!sendData(out)) {
                    return false;
                }
                out.clear();
            }
        }
        return true;
    };
    std::uint64_t sent = 0;
    std::size_t got = first;
    bool stopped = false;
    std::vector<std::uint8_t>* input = &inputs[0];
    while (got > 0) {
        if (!encoder.Add({input->data(), got}, sink)) {
            return broken ? SendOutcome::Broken : SendOutcome::Aborted;
        }
        sent += got;
        platform::StopPoint("server.download", sent, size);
        if (sent >= size) {
            break;
        }
        if (hooks.stop && hooks.stop()) {
            stopped = true;
            break;
        }
        if (!inputs[1].empty()) {
            input = input == &inputs[0] ? &inputs[1] : &inputs[0];
        }
        got = ReadFull(read, input->data(),
                       static_cast<std::size_t>(std::min<std::uint64_t>(size - sent, pieceSize)));
    }
    if (stopped || sent != size) {
        return frames.Send(own::FrameType::Data, own::flags::kAbort, requestId, {})
                   ? SendOutcome::Aborted
                   : SendOutcome::Broken;
    }
    own::Sha256Digest digest{};
    if (!encoder.Finish(sink, digest) || broken) {
        return SendOutcome::Broken;
    }
    // The rest of the compressed bytes and the digest in the last frame, when they fit.
    if (out.size() + digest.size() > own::kMaxPayload) {
        if (!sendData(out)) {
            return SendOutcome::Broken;
        }
        out.clear();
    }
    out.insert(out.end(), digest.begin(), digest.end());
    return frames.Send(own::FrameType::Data, own::flags::kEnd, requestId, out)
               ? SendOutcome::Sent
               : SendOutcome::Broken;
}

ReceiveOutcome ReceiveContent(own::FrameChannel& frames, std::uint32_t requestId,
                              own::ContentDecoder* decoder, const own::ByteSink& sink,
                              own::Sha256Digest& digest, const StreamHooks& hooks) {
    // Stopped and joined on every way out, so the decoder is the caller's again.
    std::optional<protocol::BackgroundDecode> beside;
    std::vector<std::uint8_t> handOver;  // a frame's buffer on its way to the decoding
    for (;;) {
        if (hooks.stop && hooks.stop()) {
            return ReceiveOutcome::Broken;
        }
        own::FrameHeader header;
        switch (frames.Read(header, kNextFrameTimeoutMs)) {
            case own::FrameChannel::ReadStatus::Frame:
                break;
            case own::FrameChannel::ReadStatus::Malformed:
                return ReceiveOutcome::Malformed;
            case own::FrameChannel::ReadStatus::Timeout:
            case own::FrameChannel::ReadStatus::Closed:
                return ReceiveOutcome::Broken;
        }
        if (hooks.activity) {
            hooks.activity();
        }
        if (header.type != own::FrameType::Data || header.requestId != requestId) {
            return ReceiveOutcome::Malformed;
        }
        if (header.Abort()) {
            return ReceiveOutcome::Abandoned;
        }
        std::span<const std::uint8_t> content = frames.Payload();
        std::span<const std::uint8_t> trailer;
        if (header.End() && !own::SplitEndPayload(frames.Payload(), content, trailer)) {
            return ReceiveOutcome::Malformed;
        }
        // A large file's decoding, hashing and writing go beside the receiving; the first full
        // frame shows it is one.
        if (decoder != nullptr && !beside && !header.End() && content.size() >= kBesideFrame) {
            beside.emplace([decoder, &sink](std::span<const std::uint8_t> piece) {
                return decoder->Add(piece, sink);
            });
        }
        if (beside && !header.End()) {
            frames.TakePayload(handOver);
            beside->Take(handOver, content.size());
        } else if (beside) {
            beside->Hand(content);  // its digest is read below
        } else if (decoder != nullptr && decoder->Result() == own::ContentDecoder::Outcome::Ok) {
            decoder->Add(content, sink);
        }
        if (header.End()) {
            if (beside) {
                beside->Finish();  // the decoder's outcome tells the caller
            }
            std::copy(trailer.begin(), trailer.end(), digest.begin());
            return ReceiveOutcome::Complete;
        }
    }
}

}  // namespace quillbox::server
