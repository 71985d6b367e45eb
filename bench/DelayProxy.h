// A TCP proxy on a loopback port in front of a server port that delays each direction by half a
// round-trip time, keeping the link's throughput. For benchmarks; one thread accepts, two more
// per connection carry it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Tcp.h"

namespace quillbox::bench {

using Clock = std::chrono::steady_clock;
using platform::TcpSocket;

// One direction of a proxied connection: what arrives is held for the delay and then sent on,
// piece by piece as it came, so that the link keeps its throughput and only gains latency.
class DelayedPump {
  public:
    DelayedPump(TcpSocket& from, TcpSocket& to, std::chrono::microseconds delay,
                std::atomic<std::uint64_t>* carried = nullptr)
        : from_(from), to_(to), delay_(delay), carried_(carried) {
        reader_ = std::thread([this] { Read(); });
        writer_ = std::thread([this] { Write(); });
    }
    ~DelayedPump() {
        reader_.join();
        writer_.join();
    }

  private:
    struct Piece {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;  // empty: the end
    };
    static constexpr std::size_t kMostHeld = 64u << 20;

    void Push(Piece p) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return held_ < kMostHeld; });
        held_ += p.bytes.size();
        queue_.push_back(std::move(p));
        ready_.notify_one();
    }
    void Read() {
        std::vector<std::uint8_t> buffer(256u << 10);
        for (;;) {
            const long n = from_.Receive(buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            if (carried_ != nullptr) {
                *carried_ += static_cast<std::uint64_t>(n);
            }
            Push({Clock::now() + delay_, {buffer.begin(), buffer.begin() + n}});
        }
        Push({Clock::now() + delay_, {}});
    }
    void Write() {
        for (;;) {
            Piece p;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty(); });
                p = std::move(queue_.front());
                queue_.pop_front();
                held_ -= p.bytes.size();
                room_.notify_one();
            }
            std::this_thread::sleep_until(p.due);
            if (p.bytes.empty() || !to_.SendAll(p.bytes.data(), p.bytes.size())) {
                to_.Close();
                from_.Close();
                return;
            }
        }
    }

    TcpSocket& from_;
    TcpSocket& to_;
    std::chrono::microseconds delay_;
    std::atomic<std::uint64_t>* carried_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Piece> queue_;
    std::size_t held_ = 0;
    std::thread reader_, writer_;
};

// Waits up to 50 ms for a connection on listener and connects it on to the loopback port target;
// false when none came or target did not answer.
inline bool AcceptRelayed(TcpSocket& listener, int target, TcpSocket& client, TcpSocket& server) {
    platform::PeerAddress peer;
    return listener.Accept(client, peer, 50) && server.Create() &&
           server.Connect("127.0.0.1", target);
}

// A TCP proxy on a loopback port in front of target, each direction delayed by half of rtt.
class DelayProxy {
  public:
    DelayProxy(int target, int rttMs) : target_(target), half_(rttMs * 500) {
        listener_.Listen(0, 16);
        port_ = listener_.LocalPort();
        thread_ = std::thread([this] { Serve(); });
    }
    ~DelayProxy() {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return port_; }
    // Bytes carried so far, both directions together.
    std::uint64_t Bytes() const { return carried_.load(); }

  private:
    struct Link {
        TcpSocket client, server;
        std::unique_ptr<DelayedPump> up, down;
    };
    void Serve() {
        while (!stop_) {
            auto link = std::make_unique<Link>();
            if (!AcceptRelayed(listener_, target_, link->client, link->server)) {
                continue;
            }
            link->up = std::make_unique<DelayedPump>(link->client, link->server, half_, &carried_);
            link->down =
                std::make_unique<DelayedPump>(link->server, link->client, half_, &carried_);
            links_.push_back(std::move(link));
        }
        for (auto& l : links_) {
            l->client.Close();
            l->server.Close();
        }
        links_.clear();
    }
    int target_;
    std::chrono::microseconds half_;
    TcpSocket listener_;
    int port_ = 0;
    bool stop_ = false;
    std::atomic<std::uint64_t> carried_{0};
    std::thread thread_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace quillbox::bench
