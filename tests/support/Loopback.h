// Loopback helpers for a real server under test: a free port to give it, and the wait until it
// serves.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "platform/Tcp.h"

namespace quillbox::test {

// A port that nothing listens on right now; 0 when none could be had. Drawn below the
// system's ephemeral range, so that the outgoing connections of tests running in parallel
// cannot take it between this call and the server's listen.
inline int FreePort() {
    constexpr int kFirst = 20000;
    constexpr int kLast = 32767;
    std::random_device pick;
    std::uniform_int_distribution<int> port(kFirst, kLast);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int candidate = port(pick);
        platform::TcpSocket s;
        if (s.Create() && s.Listen(candidate, 1)) {
            return candidate;
        }
    }
    return 0;
}

// One connection that sends a ping and gets the ping's answer within waitMs.
inline bool AnswersPing(int port, int waitMs = 500) {
    const std::uint8_t ping[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
    const std::uint8_t expected[] = {0xCC, 0x33, 0x01, 0x02, 0xCC, 0x33, 0x03};
    platform::TcpSocket s;
    std::uint8_t answer[sizeof expected] = {};
    return s.Create() && s.Connect("127.0.0.1", port) && s.SendAll(ping, sizeof ping) &&
           s.ReceiveFor(answer, sizeof answer, waitMs) == sizeof answer &&
           std::equal(answer, answer + sizeof answer, expected);
}

// The listener opens before the connection threads exist, and until then it closes every
// connection at once: so wait for a ping that is answered, trying up to attempts times.
inline bool WaitUntilServing(int port, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        if (AnswersPing(port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace quillbox::test
