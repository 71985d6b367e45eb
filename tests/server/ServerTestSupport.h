// Test doubles for the server: a fixed clock, a recorded connection, a log queue to read back,
// and users for the project lists that tests build.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "common/crypto/StoredPassword.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "server/model/ServerUser.h"
#include "server/session/ServerConnection.h"
#include "support/FakeClock.h"
#include "support/LogQueue.h"

namespace quillbox::server::test {

using quillbox::test::FakeClock;

// A local time at noon unless the test says otherwise.
inline platform::LocalTime At(int year, int month, int day, int hour = 12, int minute = 0,
                              int second = 0) {
    return quillbox::test::LocalTimeAt(year, month, day, hour, minute, second);
}

// The stored form a server writes for a new password, at a cost that keeps tests quick.
inline std::string StoredForm(const std::string& password) {
    return HashPasswordForStorage(password, ScryptCost{4, 8, 1});
}

// A user of a project, with the stored form of password and membership in groups.
inline std::unique_ptr<ServerUser> User(const std::string& name, const std::string& password,
                                        std::vector<std::string> groups = {}) {
    auto u = std::make_unique<ServerUser>();
    u->userName = name;
    u->SetPasswordHash(StoredForm(password));
    u->groupNames = std::move(groups);
    return u;
}

// Records what the handler sends; one answer per Send call.
class RecordingConnection : public ServerConnection {
  public:
    int Receive(std::span<std::uint8_t>, int) override { return 0; }
    bool Send(std::span<const std::uint8_t> bytes) override {
        sent.emplace_back(bytes.begin(), bytes.end());
        return true;
    }
    void Close() override { closed = true; }
    std::string PeerAddress() const override { return "127.0.0.9"; }
    int PeerPort() const override { return 4242; }

    std::vector<std::vector<std::uint8_t>> sent;
    bool closed = false;
};

using quillbox::test::LogQueue;
using quillbox::test::TakeMessages;

}  // namespace quillbox::server::test
