#include "server/session/notify/SubscriptionHub.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "protocol/own/Frame.h"
#include "protocol/own/Payload.h"

namespace quillbox::server {

namespace own = protocol::own;

namespace {

constexpr int kSweepMs = 1000;                     // checks for silent connections
constexpr std::uint32_t kMostInboundFrame = 4096;  // a subscription only sends PING and LOGOUT

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct SubscriptionHub::Entry {
    std::unique_ptr<Subscription> subscription;
    std::int64_t lastHeardMs = 0;
    std::int64_t lastNoticeMs = 0;
    std::set<std::string> pending;  // projects whose notice waits for the gap
    std::vector<std::uint8_t> inbound;

    int Descriptor() const {
        const platform::TcpSocket* socket = subscription->transport->Socket();
        return socket != nullptr ? socket->Descriptor() : -1;
    }
    bool Send(own::FrameType type, std::uint32_t id, std::span<const std::uint8_t> payload) {
        own::FrameHeader header;
        header.type = type;
        header.requestId = id;
        header.length = static_cast<std::uint32_t>(payload.size());
        const auto head = own::EncodeHeader(header);
        return subscription->tls->Write(head, payload);
    }
    bool Heard(const SubscribedLogin& change) const {
        return std::any_of(subscription->logins.begin(), subscription->logins.end(),
                           [&](const SubscribedLogin& login) {
                               return login.project == change.project && login.user == change.user;
                           });
    }
};

SubscriptionHub::SubscriptionHub(LogTarget log, Settings settings)
    : log_(std::move(log)), settings_(settings) {
    if (!poller_.IsOpen()) {
        log_.Error("change notices are not sent: the event loop cannot be made");
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

SubscriptionHub::~SubscriptionHub() {
    Stop();
}

void SubscriptionHub::Stop() {
    platform::MutexLock once(stopMutex_);
    stop_ = true;
    poller_.Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (auto& [key, entry] : entries_) {
        entry->subscription->tls->Close();
    }
    entries_.clear();
    std::vector<std::unique_ptr<Subscription>> late;
    {
        platform::MutexLock hold(mutex_);
        late.swap(arrivals_);
    }
    count_ = 0;
}

bool SubscriptionHub::Adopt(std::unique_ptr<Subscription>& subscription) {
    if (stop_.load() || !thread_.joinable() || !subscription ||
        !subscription->transport->TakenOver() || count_.load() >= settings_.most) {
        return false;
    }
    {
        platform::MutexLock hold(mutex_);
        arrivals_.push_back(std::move(subscription));
    }
    ++count_;
    poller_.Wake();
    return true;
}

void SubscriptionHub::ResultChanged(const std::string& project, const std::string& user) {
    {
        platform::MutexLock hold(mutex_);
        changes_.push_back({project, user});
    }
    poller_.Wake();
}

void SubscriptionHub::Run() {
    std::vector<platform::Poller::Ready> ready;
    int waitMs = kSweepMs;
    std::int64_t lastSweepMs = NowMs();
    while (!stop_.load()) {
        poller_.Wait(waitMs, ready);
        if (stop_.load()) {
            break;
        }
        TakeArrivals();
        TakeChanges();
        for (const auto& r : ready) {
            if (r.key == 0) {
                continue;
            }
            Serve(r.key);
        }
        const std::int64_t now = NowMs();
        waitMs = kSweepMs;
        SendDueNotices(now, waitMs);
        if (now - lastSweepMs >= kSweepMs) {
            lastSweepMs = now;
            EndSilent(now);
        }
    }
}

void SubscriptionHub::TakeArrivals() {
    std::vector<std::unique_ptr<Subscription>> arrived;
    {
        platform::MutexLock hold(mutex_);
        arrived.swap(arrivals_);
    }
    const std::int64_t now = NowMs();
    for (auto& subscription : arrived) {
        auto entry = std::make_unique<Entry>();
        entry->subscription = std::move(subscription);
        entry->lastHeardMs = now;
        const std::uint64_t key = nextKey_++;
        if (!entry->subscription->tls->BecomeIdle() || !poller_.Add(entry->Descriptor(), key)) {
            --count_;
            continue;
        }
        const bool buffered = entry->subscription->tls->Buffered();
        entries_.emplace(key, std::move(entry));
        // A PING that came with the SUBSCRIBE may already wait inside TLS.
        if (buffered) {
            Serve(key);
        }
    }
}

void SubscriptionHub::TakeChanges() {
    std::vector<SubscribedLogin> changes;
    {
        platform::MutexLock hold(mutex_);
        changes.swap(changes_);
    }
    for (const SubscribedLogin& change : changes) {
        for (auto& [key, entry] : entries_) {
            if (entry->Heard(change)) {
                entry->pending.insert(change.project);
            }
        }
    }
}

void SubscriptionHub::Serve(std::uint64_t key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    Entry& entry = *found->second;
    own::TlsConnection& tls = *entry.subscription->tls;
    std::uint8_t buffer[4096];
    for (;;) {
        std::size_t got = 0;
        const auto status = tls.Read(buffer, 0, got);
        if (status == own::TlsConnection::ReadStatus::Timeout) {
            break;
        }
        if (status == own::TlsConnection::ReadStatus::Closed) {
            Drop(key);
            return;
        }
        entry.inbound.insert(entry.inbound.end(), buffer, buffer + got);
        if (entry.inbound.size() > own::kHeaderSize + kMostInboundFrame) {
            break;
        }
    }
    while (entry.inbound.size() >= own::kHeaderSize) {
        const auto decoded = own::DecodeHeader(std::span<const std::uint8_t, own::kHeaderSize>(
            entry.inbound.data(), own::kHeaderSize));
        const own::FrameHeader& header = decoded.header;
        if (decoded.problem != own::HeaderProblem::None || header.length > kMostInboundFrame) {
            Drop(key);
            return;
        }
        if (entry.inbound.size() < own::kHeaderSize + header.length) {
            break;
        }
        entry.inbound.erase(
            entry.inbound.begin(),
            entry.inbound.begin() + static_cast<std::ptrdiff_t>(own::kHeaderSize + header.length));
        entry.lastHeardMs = NowMs();
        own::PayloadWriter answer;
        answer.U8(static_cast<std::uint8_t>(own::ResultCode::Ok)).Str("");
        if (header.type == own::FrameType::Ping && header.length == 0) {
            if (!entry.Send(own::FrameType::Result, header.requestId, answer.Data())) {
                Drop(key);
                return;
            }
            continue;
        }
        if (header.type == own::FrameType::Logout && header.length == 0) {
            entry.Send(own::FrameType::Result, header.requestId, answer.Data());
        } else {
            own::PayloadWriter error;
            error.U8(static_cast<std::uint8_t>(own::ResultCode::BadRequest))
                .Str("a subscription sends only PING and LOGOUT");
            entry.Send(own::FrameType::Error, 0, error.Data());
        }
        Drop(key);
        return;
    }
}

void SubscriptionHub::SendDueNotices(std::int64_t nowMs, int& waitMs) {
    std::vector<std::uint64_t> broken;
    for (auto& [key, entry] : entries_) {
        if (entry->pending.empty()) {
            continue;
        }
        const std::int64_t due = entry->lastNoticeMs + settings_.noticeGapMs;
        if (due > nowMs) {
            waitMs = std::min<int>(waitMs, static_cast<int>(due - nowMs));
            continue;
        }
        entry->lastNoticeMs = nowMs;
        for (const std::string& project : entry->pending) {
            own::PayloadWriter notice;
            notice.Str(project);
            if (!entry->Send(own::FrameType::Notice, 0, notice.Data())) {
                broken.push_back(key);
                break;
            }
        }
        entry->pending.clear();
    }
    for (const std::uint64_t key : broken) {
        Drop(key);
    }
}

void SubscriptionHub::EndSilent(std::int64_t nowMs) {
    std::vector<std::uint64_t> silent;
    for (const auto& [key, entry] : entries_) {
        if (nowMs - entry->lastHeardMs > settings_.idleLimitMs) {
            silent.push_back(key);
        }
    }
    for (const std::uint64_t key : silent) {
        Drop(key);
    }
}

void SubscriptionHub::Drop(std::uint64_t key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    poller_.Remove(found->second->Descriptor());
    found->second->subscription->tls->Close();
    entries_.erase(found);
    --count_;
}

}  // namespace quillbox::server
