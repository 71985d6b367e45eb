#include "client/live/ServerSubscription.h"

#include <algorithm>
#include <chrono>

#include "common/crypto/SecretWipe.h"
#include "platform/Random.h"
#include "protocol/OwnClientConnection.h"
#include "protocol/ServerPin.h"
#include "protocol/own/Payload.h"

namespace quillbox::client {

namespace own = protocol::own;
using protocol::OwnClientConnection;

namespace {

constexpr int kSliceMs = 200;  // how often the listening thread looks at Stop
constexpr int kConnectMs = 10'000;

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ServerSubscription::ServerSubscription(LogTarget log, Settings settings, Logins logins,
                                       std::function<void(const std::string&)> onNotice,
                                       std::function<void()> onResubscribed)
    : log_(std::move(log)),
      settings_(std::move(settings)),
      logins_(std::move(logins)),
      onNotice_(std::move(onNotice)),
      onResubscribed_(std::move(onResubscribed)) {}

ServerSubscription::~ServerSubscription() {
    Stop();
}

void ServerSubscription::Start() {
    if (thread_.joinable() || !settings_.pin) {
        return;
    }
    stopping_ = false;
    stop_.Reset();
    thread_ = std::thread([this] { Run(); });
}

void ServerSubscription::Stop() {
    stopping_ = true;
    stop_.Set();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ServerSubscription::Pause(int ms) {
    return !stop_.Wait(ms);
}

void ServerSubscription::Run() {
    int pauseMs = settings_.firstPauseMs;
    bool first = true;
    while (!stopping_.load()) {
        OwnClientConnection connection;
        const Attempt attempt = Subscribe(connection);
        if (attempt == Attempt::Subscribed) {
            subscribed_ = true;
            lastProblem_.clear();
            if (!first && onResubscribed_) {
                onResubscribed_();
            }
            first = false;
            pauseMs = settings_.firstPauseMs;
            Listen(connection);
            subscribed_ = false;
        }
        connection.Close();
        // A server that does not send notices, or refused every log-in, is asked again rarely.
        const int wait = attempt == Attempt::Unsupported ? settings_.mostPauseMs : pauseMs;
        // A little spread, so that many clients of a restarted server do not come at once.
        std::uint8_t random[4];
        platform::RandomBytes(random);
        const std::uint32_t draw = (random[0] << 24u) | (random[1] << 16u) | (random[2] << 8u) |
                                   static_cast<std::uint32_t>(random[3]);
        const int spread = static_cast<int>(draw % static_cast<std::uint32_t>(wait / 4 + 1));
        if (!Pause(wait + spread)) {
            break;
        }
        pauseMs = std::min(pauseMs * 2, settings_.mostPauseMs);
    }
}

ServerSubscription::Attempt ServerSubscription::Subscribe(OwnClientConnection& connection) {
    const auto problem = [&](const std::string& text, Attempt attempt) {
        if (text != lastProblem_) {
            lastProblem_ = text;
            log_.Info("change notices: " + text);
        }
        return attempt;
    };
    if (connection.Open(settings_.host, settings_.port, *settings_.pin, kConnectMs,
                        own::kFeatureNotices) != OwnClientConnection::OpenOutcome::Open) {
        return problem("no connection to the server (" + connection.Why() + ")", Attempt::Failed);
    }
    own::FrameHeader header;
    if (connection.Read(header, settings_.answerMs) != OwnClientConnection::ReadOutcome::Frame ||
        header.type != own::FrameType::HelloOk) {
        return problem("the server did not answer HELLO", Attempt::Failed);
    }
    own::PayloadReader hello(connection.Payload());
    hello.U16();
    const std::uint32_t features = hello.U32();
    if (!hello.Ok() || (features & own::kFeatureNotices) == 0) {
        return problem("the server does not send them", Attempt::Unsupported);
    }
    std::vector<Login> logins = logins_ ? logins_() : std::vector<Login>{};
    if (logins.empty()) {
        return Attempt::Unsupported;
    }
    own::PayloadWriter subscribe;
    subscribe.Str(settings_.clientName).Str(settings_.globalKey);
    subscribe.U16(static_cast<std::uint16_t>(std::min<std::size_t>(logins.size(), 64)));
    for (std::size_t i = 0; i < logins.size() && i < 64; ++i) {
        subscribe.Str(logins[i].project).Str(logins[i].user).Str(logins[i].password);
        WipeSecret(logins[i].password);
    }
    std::vector<std::uint8_t> payload = subscribe.Take();
    const std::uint32_t id = connection.Send(own::FrameType::Subscribe, payload);
    WipeSecret(payload);
    if (id == 0 ||
        connection.Read(header, settings_.answerMs) != OwnClientConnection::ReadOutcome::Frame ||
        header.type != own::FrameType::Result) {
        return problem("the subscription was not answered (" + connection.Why() + ")",
                       Attempt::Failed);
    }
    own::PayloadReader result(connection.Payload());
    const auto code = static_cast<own::ResultCode>(result.U8());
    if (code != own::ResultCode::Ok) {
        return problem("the server refused the subscription", Attempt::Unsupported);
    }
    return Attempt::Subscribed;
}

void ServerSubscription::Listen(OwnClientConnection& connection) {
    std::int64_t lastPingMs = NowMs();
    std::int64_t pingSentMs = 0;  // 0: no PING waits for its answer
    while (!stopping_.load()) {
        const std::int64_t now = NowMs();
        if (pingSentMs != 0 && now - pingSentMs > settings_.answerMs) {
            return;  // the server is gone without a word
        }
        if (pingSentMs == 0 && now - lastPingMs >= settings_.pingMs) {
            if (connection.Send(own::FrameType::Ping, {}) == 0) {
                return;
            }
            pingSentMs = now;
            lastPingMs = now;
        }
        if (!connection.WaitForData(kSliceMs)) {
            continue;
        }
        own::FrameHeader header;
        if (connection.Read(header, settings_.answerMs) !=
            OwnClientConnection::ReadOutcome::Frame) {
            return;
        }
        if (header.type == own::FrameType::Result) {
            pingSentMs = 0;
            continue;
        }
        if (header.type == own::FrameType::Notice) {
            own::PayloadReader reader(connection.Payload());
            const std::string project = reader.Str();
            if (reader.Complete() && onNotice_) {
                onNotice_(project);
            }
        }
    }
}

}  // namespace quillbox::client
