#include "support/OwnPeer.h"

#include "protocol/own/Payload.h"

namespace quillbox::test {

namespace own = protocol::own;

bool OwnPeer::Connect(const std::string& host, int port) {
    if (!socket_.Create() || !socket_.Connect(host, port)) {
        return false;
    }
    std::string error;
    auto context = own::TlsContext::ForClient(false, error);
    if (!context) {
        return false;
    }
    transport_ = std::make_unique<own::TcpSocketTransport>(socket_);
    tls_ = std::make_unique<own::TlsConnection>(context, *transport_);
    fingerprint_ = tls_->Connect(host, kWaitMs);
    if (fingerprint_.empty()) {
        return false;
    }
    frames_ = std::make_unique<own::FrameChannel>(*tls_);
    return true;
}

bool OwnPeer::Send(own::FrameType type, std::uint8_t flags, std::uint32_t id,
                   const std::vector<std::uint8_t>& payload) {
    return frames_ && frames_->Send(type, flags, id, payload);
}

int OwnPeer::Hello(std::uint16_t version, std::uint32_t features) {
    const std::uint32_t id = NextId();
    own::PayloadWriter w;
    w.U16(version).U32(features);
    own::FrameHeader header;
    if (!Send(own::FrameType::Hello, 0, id, w.Data()) ||
        frames_->Read(header, kWaitMs) != own::FrameChannel::ReadStatus::Frame ||
        header.type != own::FrameType::HelloOk || header.requestId != id) {
        return 0;
    }
    own::PayloadReader r(frames_->Payload());
    const int agreed = r.U16();
    features_ = r.U32();
    return agreed;
}

OwnPeer::Answer OwnPeer::Subscribe(const std::vector<SubscribeLogin>& logins,
                                   const std::string& globalKey) {
    own::PayloadWriter w;
    w.Str("peer").Str(globalKey).U16(static_cast<std::uint16_t>(logins.size()));
    for (const SubscribeLogin& login : logins) {
        w.Str(login.project).Str(login.user).Str(login.password);
    }
    const std::uint32_t id = NextId();
    if (!Send(own::FrameType::Subscribe, 0, id, w.Data())) {
        return {};
    }
    return ReadAnswer(id);
}

std::optional<std::string> OwnPeer::AwaitNotice(int waitMs) {
    for (int i = 0; i < 64 && frames_; ++i) {
        own::FrameHeader header;
        if (frames_->Read(header, waitMs) != own::FrameChannel::ReadStatus::Frame) {
            return std::nullopt;
        }
        if (header.type == own::FrameType::Notice) {
            own::PayloadReader r(frames_->Payload());
            return r.Str();
        }
    }
    return std::nullopt;
}

OwnPeer::Answer OwnPeer::ReadAnswer(std::uint32_t id) {
    Answer answer;
    own::FrameHeader header;
    if (!frames_ || frames_->Read(header, kWaitMs) != own::FrameChannel::ReadStatus::Frame) {
        return answer;
    }
    if (header.type != own::FrameType::Result && header.type != own::FrameType::Error) {
        return answer;
    }
    if (header.type == own::FrameType::Result && header.requestId != id) {
        return answer;
    }
    own::PayloadReader r(frames_->Payload());
    answer.received = true;
    answer.type = header.type;
    answer.code = static_cast<own::ResultCode>(r.U8());
    answer.message = r.Str();
    return answer;
}

OwnPeer::Answer OwnPeer::Login(const std::string& user, const std::string& project,
                               const std::string& password, const std::string& globalKey) {
    own::PayloadWriter w;
    w.Str(user).Str(project).Str(password).Str("test-peer").Str(globalKey);
    return Request(own::FrameType::Login, w.Data());
}

OwnPeer::Answer OwnPeer::Request(own::FrameType type, const std::vector<std::uint8_t>& payload) {
    const std::uint32_t id = NextId();
    if (!Send(type, 0, id, payload)) {
        return {};
    }
    return ReadAnswer(id);
}

OwnPeer::Content OwnPeer::Fetch(own::FrameType type, const std::vector<std::uint8_t>& payload) {
    Content content;
    const std::uint32_t id = NextId();
    own::FrameHeader header;
    if (!Send(type, 0, id, payload) ||
        frames_->Read(header, kWaitMs) != own::FrameChannel::ReadStatus::Frame) {
        return content;
    }
    if (header.type != own::FrameType::File) {
        own::PayloadReader r(frames_->Payload());
        content.answer.received = true;
        content.answer.type = header.type;
        content.answer.code = static_cast<own::ResultCode>(r.U8());
        content.answer.message = r.Str();
        return content;
    }
    own::PayloadReader r(frames_->Payload());
    content.size = r.U64();
    content.time = r.U64();
    content.encoding = static_cast<own::Encoding>(r.U8());
    own::ContentDecoder decoder(content.encoding, content.size);
    const own::ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
        content.bytes.append(bytes.begin(), bytes.end());
        return true;
    };
    for (;;) {
        if (frames_->Read(header, kWaitMs) != own::FrameChannel::ReadStatus::Frame ||
            header.type != own::FrameType::Data || header.requestId != id || header.Abort()) {
            return content;
        }
        std::span<const std::uint8_t> bytes = frames_->Payload();
        std::span<const std::uint8_t> digest;
        if (header.End() && !own::SplitEndPayload(frames_->Payload(), bytes, digest)) {
            return content;
        }
        decoder.Add(bytes, sink);
        if (header.End()) {
            content.complete = decoder.Finish(digest) == own::ContentDecoder::Outcome::Ok;
            return content;
        }
    }
}

OwnPeer::Content OwnPeer::Download(const std::string& folder, const std::string& file) {
    own::PayloadWriter w;
    w.Str(folder).Str(file);
    return Fetch(own::FrameType::Download, w.Data());
}

OwnPeer::Answer OwnPeer::Upload(const std::string& folder, const std::string& file,
                                std::uint64_t time, const std::string& content,
                                own::Encoding encoding, std::optional<own::Sha256Digest> digest,
                                std::size_t frameSize) {
    const std::uint32_t id = NextId();
    own::PayloadWriter w;
    w.Str(folder).Str(file).U64(time).U64(content.size()).U8(static_cast<std::uint8_t>(encoding));
    if (!Send(own::FrameType::Upload, 0, id, w.Data())) {
        return {};
    }
    std::vector<std::uint8_t> encoded;
    own::ContentEncoder encoder(encoding);
    const own::ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
        encoded.insert(encoded.end(), bytes.begin(), bytes.end());
        return true;
    };
    own::Sha256Digest real{};
    encoder.Add({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, sink);
    encoder.Finish(sink, real);
    for (std::size_t at = 0; at < encoded.size(); at += frameSize) {
        const auto end = std::min(encoded.size(), at + frameSize);
        if (!Send(own::FrameType::Data, 0, id,
                  {encoded.begin() + static_cast<std::ptrdiff_t>(at),
                   encoded.begin() + static_cast<std::ptrdiff_t>(end)})) {
            return {};
        }
    }
    const own::Sha256Digest sent = digest.value_or(real);
    if (!Send(own::FrameType::Data, own::flags::kEnd, id, {sent.begin(), sent.end()})) {
        return {};
    }
    return ReadAnswer(id);
}

bool OwnPeer::EndsConnection(int waitMs) {
    if (!frames_) {
        return true;
    }
    for (int i = 0; i < 8; ++i) {  // an ERROR may come first
        own::FrameHeader header;
        const auto status = frames_->Read(header, waitMs);
        if (status == own::FrameChannel::ReadStatus::Closed) {
            return true;
        }
        if (status != own::FrameChannel::ReadStatus::Frame) {
            return false;
        }
    }
    return false;
}

}  // namespace quillbox::test
