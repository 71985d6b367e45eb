// A loopback proxy between a client and a real server that hurts the server's answers on
// purpose: it splits what the server sends into answers (header, payload, check byte, and the
// data block of a FileTX answer) and hands each to a hook that may change its bytes, cut the
// connection after a part of them, or hold it back. Test support; one proxy per test, its
// thread ends with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Tcp.h"
#include "support/Loopback.h"

namespace quillbox::test {

class FaultProxy {
  public:
    struct Verdict {
        enum class Kind { Pass, CutAfter, Withhold } kind = Kind::Pass;
        std::size_t bytes = 0;  // CutAfter: how many of the answer's bytes still go
    };
    // command: the answer's command byte; nth: how many answers of that command came before on
    // this connection. The answer's bytes may be changed in place.
    using Hook = std::function<Verdict(std::uint8_t command, int nth, std::vector<std::uint8_t>&)>;

    FaultProxy(int serverPort, Hook hook) : serverPort_(serverPort), hook_(std::move(hook)) {
        port_ = FreePort();
        listening_ = listener_.Create() && listener_.Listen(port_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FaultProxy() {
        stop_ = true;
        thread_.join();
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const { return port_; }
    bool Listening() const { return listening_; }

  private:
    void Serve() {
        while (!stop_.load()) {
            platform::TcpSocket client;
            platform::PeerAddress peer;
            if (!listening_ || !listener_.Accept(client, peer, 50)) {
                continue;
            }
            platform::TcpSocket server;
            if (server.Create() && server.Connect("127.0.0.1", serverPort_)) {
                Relay(client, server);
            }
        }
    }
    // Both directions on this thread until either side closes (or the hook cuts).
    void Relay(platform::TcpSocket& client, platform::TcpSocket& server) {
        std::vector<std::uint8_t> pending;  // from the server, not yet a whole answer
        int counts[256] = {};
        std::uint8_t buffer[4096];
        while (!stop_.load()) {
            const auto fromClient = client.WaitReadable(0);
            if (fromClient == platform::TcpSocket::WaitResult::Readable) {
                const long n = client.ReceiveNow(buffer, sizeof buffer);
                if (n <= 0 || !server.SendAll(buffer, static_cast<std::size_t>(n))) {
                    return;
                }
            } else if (fromClient != platform::TcpSocket::WaitResult::Timeout) {
                return;
            }
            const auto ready = server.WaitReadable(5);
            if (ready == platform::TcpSocket::WaitResult::PeerClosed ||
                ready == platform::TcpSocket::WaitResult::Error) {
                return;
            }
            if (ready != platform::TcpSocket::WaitResult::Readable) {
                continue;
            }
            const long n = server.ReceiveNow(buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            pending.insert(pending.end(), buffer, buffer + n);
            for (;;) {
                if (pending.size() < 4) {
                    break;
                }
                std::size_t size = 4 + pending[3] + 1;
                if (pending[2] == 0x31 && pending[3] != 0) {
                    size += 1280;  // FileTX: the data block follows
                }
                if (pending.size() < size) {
                    break;
                }
                std::vector<std::uint8_t> answer(pending.begin(), pending.begin() + size);
                pending.erase(pending.begin(), pending.begin() + size);
                const std::uint8_t command = answer[2];
                const Verdict v = hook_(command, counts[command]++, answer);
                if (v.kind == Verdict::Kind::Withhold) {
                    continue;
                }
                const std::size_t send = v.kind == Verdict::Kind::CutAfter
                                             ? std::min(v.bytes, answer.size())
                                             : answer.size();
                if (!client.SendAll(answer.data(), send)) {
                    return;
                }
                if (v.kind == Verdict::Kind::CutAfter) {
                    return;  // both sockets close as the relay ends
                }
            }
        }
    }

    int serverPort_;
    Hook hook_;
    int port_ = 0;
    bool listening_ = false;
    platform::TcpSocket listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quillbox::test
