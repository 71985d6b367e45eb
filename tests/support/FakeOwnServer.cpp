#include "support/FakeOwnServer.h"

#include <chrono>
#include <deque>
#include <utility>

#include "protocol/own/Content.h"
#include "protocol/own/FrameChannel.h"
#include "protocol/own/Payload.h"
#include "protocol/own/TcpSocketTransport.h"
#include "protocol/own/TlsConnection.h"

namespace quillbox::test {
namespace {

using namespace protocol::own;

const char* TypeName(FrameType t) {
    switch (t) {
        case FrameType::Hello:
            return "HELLO";
        case FrameType::Login:
            return "LOGIN";
        case FrameType::LoginRemote:
            return "LOGIN_REMOTE";
        case FrameType::Ping:
            return "PING";
        case FrameType::Logout:
            return "LOGOUT";
        case FrameType::Listing:
            return "LISTING";
        case FrameType::Download:
            return "DOWNLOAD";
        case FrameType::Upload:
            return "UPLOAD";
        case FrameType::Delete:
            return "DELETE";
        case FrameType::Data:
            return "DATA";
        default:
            return "OTHER";
    }
}

struct Frame {
    FrameHeader header;
    std::vector<std::uint8_t> payload;
};

// Sends content as one FILE answer: raw, the hash at the end (wrong when asked).
bool SendFile(FrameChannel& channel, std::uint32_t id, const std::string& content, bool corrupt) {
    PayloadWriter head;
    head.U64(content.size()).U64(0).U8(static_cast<std::uint8_t>(Encoding::Raw));
    if (!channel.Send(FrameType::File, 0, id, head.Data())) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    Sha256 hash;
    hash.Add({bytes, content.size()});
    Sha256Digest digest = hash.Finish();
    if (corrupt) {
        digest[0] ^= 0xFF;
    }
    std::size_t sent = 0;
    for (; content.size() - sent > kMaxPayload - kSha256Size; sent += kMaxPayload) {
        if (!channel.Send(FrameType::Data, 0, id, {bytes + sent, kMaxPayload})) {
            return false;
        }
    }
    std::vector<std::uint8_t> end(bytes + sent, bytes + content.size());
    end.insert(end.end(), digest.begin(), digest.end());
    return channel.Send(FrameType::Data, flags::kEnd, id, end);
}

}  // namespace

FakeOwnServer::FakeOwnServer() {
    bool made = false;
    std::string error;
    identity_ = LoadOrMakeServerIdentity(dir_.path(), made, error);
}

FakeOwnServer::~FakeOwnServer() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool FakeOwnServer::Start(int port) {
    if (!identity_ || !listener_.Listen(port, 8)) {
        return false;
    }
    port_ = listener_.LocalPort();
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void FakeOwnServer::Serve() {
    while (!stop_) {
        platform::TcpSocket connection;
        platform::PeerAddress peer;
        if (!listener_.Accept(connection, peer, 50)) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        ServeConnection(connection);
    }
}

void FakeOwnServer::ServeConnection(platform::TcpSocket& socket) {
    std::string error;
    auto context = TlsContext::ForServer(*identity_, error);
    TcpSocketTransport transport(socket);
    TlsConnection tls(context, transport);
    if (!context || !tls.Accept(5000)) {
        return;
    }
    FrameChannel channel(tls);
    std::deque<Frame> queue;
    const auto readOne = [&](int timeoutMs) {
        Frame f;
        if (channel.Read(f.header, timeoutMs) != FrameChannel::ReadStatus::Frame) {
            return false;
        }
        const auto payload = channel.Payload();
        f.payload.assign(payload.begin(), payload.end());
        std::lock_guard lock(mutex_);
        ++frames_;
        if (f.header.type != FrameType::Data) {
            requests_.push_back(TypeName(f.header.type));
        }
        queue.push_back(std::move(f));
        return true;
    };
    const auto next = [&](Frame& f) {
        while (queue.empty()) {
            if (stop_ || (!readOne(100) && !tls.LastError().empty())) {
                return false;
            }
        }
        f = std::move(queue.front());
        queue.pop_front();
        return true;
    };
    bool answered = false;
    const auto firstAnswer = [&] {
        if (!answered) {
            answered = true;
            std::lock_guard lock(mutex_);
            beforeFirstAnswer_ = requests_.size();
        }
    };
    // Reads on (up to 5 s) until this many requests have arrived.
    const auto holdFor = [&](std::size_t requests) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (requests > 0 && std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex_);
                if (requests_.size() >= requests) {
                    break;
                }
            }
            readOne(50);
        }
    };
    bool held = false;
    bool heldUpload = false;
    for (Frame f; next(f);) {
        PayloadReader in(f.payload);
        const std::uint32_t id = f.header.requestId;
        switch (f.header.type) {
            case FrameType::Hello: {
                PayloadWriter w;
                w.U16(kProtocolVersion).U32(0).Str("fake");
                channel.Send(FrameType::HelloOk, 0, id, w.Data());
                break;
            }
            case FrameType::Login: {
                Login l{in.Str(), in.Str(), in.Str(), in.Str(), in.Str()};
                {
                    std::lock_guard lock(mutex_);
                    lastLogin_ = l;
                }
                const bool ok = l.user == accepted.user && l.project == accepted.project &&
                                l.password == accepted.password &&
                                l.globalKey == accepted.globalKey;
                channel.SendResult(id, ok ? ResultCode::Ok : ResultCode::LoginRefused,
                                   ok ? "" : kLoginRefusedText);
                break;
            }
            case FrameType::Ping:
                channel.SendResult(id, ResultCode::Ok, "");
                break;
            case FrameType::Logout:
                channel.SendResult(id, ResultCode::Ok, "");
                return;
            case FrameType::Listing:
                SendFile(channel, id, listing, false);
                break;
            case FrameType::Download: {
                if (!held) {
                    held = true;
                    holdFor(holdFirstDownloadFor);
                }
                firstAnswer();
                const std::string folder = in.Str();
                const std::string name = folder + "\\" + in.Str();
                const auto it = files.find(name);
                if (it == files.end()) {
                    channel.SendResult(id, ResultCode::NotFound, "no such file on the server");
                } else if (name == cutDownload) {
                    PayloadWriter head;
                    head.U64(it->second.size()).U64(0).U8(static_cast<std::uint8_t>(Encoding::Raw));
                    channel.Send(FrameType::File, 0, id, head.Data());
                    return;
                } else {
                    SendFile(channel, id, it->second, name == corruptDownload);
                }
                break;
            }
            case FrameType::Delete: {
                const std::string folder = in.Str();
                const std::string name = folder + "\\" + in.Str();
                const bool found = files.erase(name) > 0;
                channel.SendResult(id, found ? ResultCode::Ok : ResultCode::NotFound,
                                   found ? "" : "no such file on the server");
                break;
            }
            case FrameType::Upload: {
                const std::string folder = in.Str();
                const std::string name = folder + "\\" + in.Str();
                in.U64();
                const std::uint64_t size = in.U64();
                const auto encoding = static_cast<Encoding>(in.U8());
                ContentDecoder decoder(encoding, size);
                std::string content;
                const ByteSink sink = [&](std::span<const std::uint8_t> b) {
                    content.append(reinterpret_cast<const char*>(b.data()), b.size());
                    return true;
                };
                bool aborted = false;
                bool first = true;
                std::span<const std::uint8_t> body, digest;
                for (Frame d; next(d);) {
                    if (std::exchange(first, false) && onUploadData) {
                        onUploadData(name);
                    }
                    if (d.header.Abort()) {
                        aborted = true;
                        break;
                    }
                    body = d.payload;
                    if (d.header.End()) {
                        SplitEndPayload(d.payload, body, digest);
                        decoder.Add(body, sink);
                        const bool ok = decoder.Finish(digest) == ContentDecoder::Outcome::Ok;
                        if (ok) {
                            std::lock_guard lock(mutex_);
                            uploaded_[name] = content;
                        }
                        if (!heldUpload) {
                            heldUpload = true;
                            holdFor(holdFirstUploadFor);
                        }
                        firstAnswer();
                        channel.SendResult(id, ok ? ResultCode::Ok : ResultCode::BadRequest,
                                           ok ? "" : "the content did not match its hash");
                        break;
                    }
                    decoder.Add(body, sink);
                }
                if (aborted) {
                    firstAnswer();
                    channel.SendResult(id, ResultCode::BadRequest, "abandoned");
                }
                break;
            }
            default:
                channel.SendResult(id, ResultCode::BadRequest, "not in this fake");
                break;
        }
    }
}

std::size_t FakeOwnServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t FakeOwnServer::FramesReceived() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::string> FakeOwnServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeOwnServer::RequestsBeforeFirstDownloadAnswer() const {
    std::lock_guard lock(mutex_);
    return beforeFirstAnswer_;
}

std::optional<std::string> FakeOwnServer::Uploaded(const std::string& folderFile) const {
    std::lock_guard lock(mutex_);
    const auto it = uploaded_.find(folderFile);
    return it == uploaded_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<FakeOwnServer::Login> FakeOwnServer::LastLogin() const {
    std::lock_guard lock(mutex_);
    return lastLogin_;
}

}  // namespace quillbox::test
