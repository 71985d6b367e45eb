// A scripted server of the own protocol on a loopback port, for the client's tests: its own
// identity, one log-in, files in memory. Serves one connection at a time on its own thread;
// the test reads what it saw through the accessors (under its mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/own/ServerIdentity.h"
#include "support/TempDir.h"

namespace quillbox::test {

class FakeOwnServer {
  public:
    struct Login {
        std::string user, project, password, clientName, globalKey;
    };

    FakeOwnServer();
    ~FakeOwnServer();

    // Listens on an ephemeral loopback port (or port) and serves until destroyed.
    bool Start(int port = 0);
    int Port() const { return port_; }
    std::string Fingerprint() const { return identity_->Fingerprint(); }

    // What the server accepts and serves; set before Start.
    Login accepted{"alice", "Handbook", "pw", "ws", "gk"};
    std::string listing = "<listing/>";
    std::map<std::string, std::string> files;  // "folder\\file" -> content
    // A download answered with a wrong SHA-256 (its content is as it is).
    std::string corruptDownload;
    // A download answered with its FILE header only, then the connection closes.
    std::string cutDownload;
    // The first DOWNLOAD waits (up to 5 s) until this many requests have arrived, so a test can
    // see that they were sent ahead.
    std::size_t holdFirstDownloadFor = 0;
    // The same for the first UPLOAD.
    std::size_t holdFirstUploadFor = 0;
    // Called on the server's thread when an upload's first DATA frame has arrived.
    std::function<void(const std::string& folderFile)> onUploadData;

    // What it saw.
    std::size_t Connections() const;
    // Frames received on connections that never got further than the handshake, or at all.
    std::size_t FramesReceived() const;
    // The types of the requests in arrival order, e.g. "HELLO", "LOGIN", "DOWNLOAD".
    std::vector<std::string> Requests() const;
    // How many requests had arrived when the first download (or upload) was answered.
    std::size_t RequestsBeforeFirstDownloadAnswer() const;
    std::optional<std::string> Uploaded(const std::string& folderFile) const;
    std::optional<Login> LastLogin() const;

  private:
    void Serve();
    void ServeConnection(platform::TcpSocket& connection);

    TempDir dir_;
    std::optional<protocol::own::ServerIdentity> identity_;
    platform::TcpSocket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::size_t connections_ = 0;
    std::size_t frames_ = 0;
    std::vector<std::string> requests_;
    std::size_t beforeFirstAnswer_ = 0;
    std::map<std::string, std::string> uploaded_;
    std::optional<Login> lastLogin_;
};

}  // namespace quillbox::test
